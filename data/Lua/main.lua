-- Entry script of the user interface. The menus arrive with the GUI
-- documents; until then every callback the game makes only reports itself.

local function report(...)
  local parts = {}
  for i = 1, select("#", ...) do
    parts[#parts + 1] = tostring((select(i, ...)))
  end
  print("[gui] " .. table.concat(parts, " "))
end

function GUI_OpenMenu(name)
  report("open menu", name)
end

function GUI_ShowHint(text)
  report("show hint", text)
end

function GUI_HideHint()
  report("hide hint")
end

function GUI_HintProgress(progress)
  report("hint progress", progress)
end

function LoadingProgress(step, progress)
  report("loading", step, progress)
end

function UpdateEnergy(energy)
  report("energy", energy)
end

function UpdateInventory(inventory)
  report("inventory changed")
end
