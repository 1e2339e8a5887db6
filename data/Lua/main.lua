-- Entry script of the user interface: the menus "main", "loading", "HUD"
-- and "game_paused", and the callbacks the game makes while a world runs.
--
-- Listeners reach their elements through the event's Target or the open
-- document, never through captured Elem values: an element that keeps a
-- listener which keeps the element would never be released.

local ACTIONS = {
  [0x1] = "MoveForward", [0x2] = "MoveBackward", [0x4] = "MoveRight", [0x8] = "MoveLeft",
  [0x10] = "Sprint", [0x20] = "Crouch", [0x40] = "Jump", [0x80] = "PickUp", [0x100] = "Drop",
  [0x200] = "ToggleCamera", [0x400] = "ToggleCameraAlt", [0x800] = "ToggleMovementState",
  [0x4000] = "Ascend", [0x8000] = "Interact", [0x10000] = "RotateHeldItem",
  [0x20000] = "TurnAllowed", [0x40000] = "PitchAllowed", [0x80000] = "Eat",
}

local KEY_NAMES = {
  [8] = "Backspace", [9] = "Tab", [13] = "Enter", [16] = "Shift", [17] = "Ctrl", [18] = "Alt",
  [27] = "Escape", [32] = "Space", [37] = "Left", [38] = "Up", [39] = "Right", [40] = "Down",
  [160] = "Left Shift", [161] = "Right Shift", [162] = "Left Ctrl", [163] = "Right Ctrl",
}

local EVENT_RESUME, EVENT_LOAD_WORLD, EVENT_CLOSE_WORLD, EVENT_NEW_WORLD = 5, 6, 7, 8

-- What the game found wrong at start-up, kept on the main menu's status line.
local startupProblem = nil

-- Why the world last asked for was not loaded, kept on the main menu.
local worldProblem = nil

-- The menu open now, and the furthest the loading bar has gone since the
-- loading screen opened: the bar never moves back.
local currentMenu = nil
local loadingShown = 0

-- The action waiting for a key in the Controls list, nil when none.
local waitingAction = nil

local function KeyName(key)
  if KEY_NAMES[key] then return KEY_NAMES[key] end
  if (key >= 48 and key <= 57) or (key >= 65 and key <= 90) then return string.char(key) end
  return string.format("Key %d", key)
end

local function ActionName(action)
  return ACTIONS[action] or string.format("Action %d", action)
end

local function Find(id)
  local element = Gui.GetDocument():GetElementByID(id)
  if element == nil or element:IsNull() then return nil end
  return element
end

local function SetStatus(text)
  local status = Find("status")
  if status then status:SetText(text) end
end

local function SavedWorlds()
  local names = {}
  local found = FS.EnumerateDirectories("Saves")
  if found then
    local i = 0
    while found[i] ~= nil do
      names[#names + 1] = found[i]
      i = i + 1
    end
  end
  table.sort(names)
  return names
end

local function UnusedWorldName()
  local taken = {}
  for _, name in ipairs(SavedWorlds()) do taken[name] = true end
  local n = 1
  while taken["World " .. n] do n = n + 1 end
  return "World " .. n
end

-- Replaces the panel's rows with one row per entry {text=..., id=..., onclick=...}.
local function FillPanel(entries)
  local panel = Find("panel")
  if not panel then return end
  panel:ClearChildren()
  for _, entry in ipairs(entries) do
    local row = Elem("GUI/row.xml")
    row:SetText(entry.text)
    row:SetID(entry.id)
    row:AddEventListener("click", entry.onclick)
    panel:Attach(row)
  end
end

local function ShowWorlds()
  waitingAction = nil
  local entries = {}
  for _, name in ipairs(SavedWorlds()) do
    entries[#entries + 1] = {
      text = name,
      id = "world:" .. name,
      onclick = function() Global.Invoke(EVENT_LOAD_WORLD, name) end,
    }
  end
  FillPanel(entries)
  SetStatus(#entries == 0 and "No saved worlds" or "")
end

local ShowControls

local function BindingRows()
  local byAction = {}
  local actions = {}
  for key, action in pairs(Global.GetKeyBindings()) do
    byAction[action] = key
    actions[#actions + 1] = action
  end
  table.sort(actions)
  local entries = {}
  for _, action in ipairs(actions) do
    local text = ActionName(action) .. ": " .. KeyName(byAction[action])
    if waitingAction == action then text = ActionName(action) .. ": press a key" end
    entries[#entries + 1] = {
      text = text,
      id = string.format("binding:%d", action),
      onclick = function()
        waitingAction = action
        ShowControls()
      end,
    }
  end
  return entries
end

ShowControls = function()
  FillPanel(BindingRows())
  SetStatus(waitingAction and "Press a key" or "Click a binding to change it")
end

local function OnKey(e)
  if waitingAction == nil then return end
  Global.SetKeyBinding(e.Key, waitingAction)
  waitingAction = nil
  ShowControls()
end

local function OpenMain()
  waitingAction = nil
  local menu = Elem("GUI/main.xml")
  menu:GetElementByID("new_world"):AddEventListener("click", function()
    Global.Invoke(EVENT_NEW_WORLD, UnusedWorldName(), tostring(math.random(1, 2147483646)), {})
  end)
  menu:GetElementByID("continue"):AddEventListener("click", function() Global.Invoke(EVENT_LOAD_WORLD) end)
  menu:GetElementByID("load_world"):AddEventListener("click", ShowWorlds)
  menu:GetElementByID("controls"):AddEventListener("click", function()
    waitingAction = nil
    ShowControls()
  end)
  menu:AddEventListener("keydown", OnKey)
  menu:Open()
  if startupProblem then SetStatus(startupProblem) end
  if worldProblem then
    local line = Find("world_problem")
    if line then line:SetText(worldProblem) end
  end
end

local function OpenLoading()
  Elem("GUI/loading.xml"):Open()
end

local function OpenHud()
  Elem("GUI/hud.xml"):Open()
end

local function OpenPaused()
  local menu = Elem("GUI/game_paused.xml")
  menu:GetElementByID("resume"):AddEventListener("click", function() Global.Invoke(EVENT_RESUME) end)
  -- The game shows the saving screen, then the main menu once saved.
  menu:GetElementByID("close_world"):AddEventListener("click", function() Global.Invoke(EVENT_CLOSE_WORLD) end)
  menu:Open()
end

-- The latest value of each diagnostic the running systems report.
local diagnostics = {}

function GUI_Diagnostic(name, value)
  diagnostics[tostring(name)] = tostring(value)
  -- A strike with a held tool wears it: one line per strike.
  if name == "Item Integrity" then
    print("[gui] item integrity " .. tostring(value))
    io.stdout:flush()
  end
end

-- Whether the hint shows; each change is printed once.
local hintShown = false

local function NoteHint(shown)
  if shown == hintShown then return end
  hintShown = shown
  print(shown and "[gui] hint shown" or "[gui] hint hidden")
  io.stdout:flush()
end

local MENUS = { main = OpenMain, loading = OpenLoading, HUD = OpenHud, game_paused = OpenPaused }

function GUI_OpenMenu(name)
  local open = MENUS[name]
  if open == nil then
    print("[gui] no menu named " .. tostring(name))
    return
  end
  -- One line per screen change: what a player reporting a problem can quote.
  print("[gui] menu " .. name)
  if name == "game_paused" and diagnostics.Position then print("[gui] paused at " .. diagnostics.Position) end
  io.stdout:flush()
  -- A loading screen asked for again (a save after a generation) stays, bar and all.
  if name == "loading" and currentMenu == "loading" then return end
  if name == "loading" then loadingShown = 0 end
  currentMenu = name
  open()
end

function ShowWorldProblem(text)
  text = tostring(text)
  worldProblem = text ~= "" and text or nil
  local line = Find("world_problem")
  if line then line:SetText(text) end
end

function ShowStartupProblem(text)
  startupProblem = tostring(text)
  SetStatus(startupProblem)
end

function GUI_ShowHint(text)
  NoteHint(true)
  local hint = Find("hint")
  if hint then
    hint:SetText(tostring(text))
    hint:SetStyle({ visibility = "visible" })
  end
end

function GUI_HideHint()
  NoteHint(false)
  local hint = Find("hint")
  if hint then hint:SetStyle({ visibility = "hidden" }) end
  local bar = Find("hint_progress")
  if bar then bar:SetStyle({ width = "0%" }) end
end

function GUI_HintProgress(progress)
  local bar = Find("hint_progress")
  if bar then bar:SetStyle({ width = string.format("%d%%", math.floor((tonumber(progress) or 0) * 100)) }) end
end

function LoadingProgress(step, progress)
  local caption = Find("caption")
  if caption then caption:SetText(tostring(step)) end
  local bar = Find("bar")
  local fraction = tonumber(progress) or 0
  if fraction > 1 then fraction = fraction / 100 end
  if fraction < loadingShown then fraction = loadingShown end
  loadingShown = fraction
  if bar then bar:SetStyle({ width = string.format("%d%%", math.floor(fraction * 100)) }) end
end

-- The energy comes as a share of the agent's maximum. The player starts far
-- above it (energy enough not to run out), which shows as full.
function UpdateEnergy(energy)
  local label = Find("energy")
  if label == nil then return end
  local share = tonumber(energy) or 0
  if share ~= share or share < 0 then share = 0 end
  if share > 1 then share = 1 end
  label:SetText(string.format("Energy %d%%", math.floor(share * 100)))
end

function UpdateInventory(inventory)
  local label = Find("inventory")
  if label == nil then return end
  local parts = {}
  if type(inventory) == "table" then
    local items = inventory.items or inventory.Items or inventory
    if type(items) == "table" then
      for _, item in pairs(items) do
        if type(item) == "table" then
          parts[#parts + 1] = tostring(item.name or item.Name or item.type or "item") ..
            (item.count and (" x" .. tostring(item.count)) or "")
        end
      end
    end
  end
  label:SetText(#parts > 0 and table.concat(parts, "  ") or "Empty")
end

math.randomseed(os.time())
