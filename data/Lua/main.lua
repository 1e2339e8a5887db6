-- Entry script of the user interface: the menus "main", "loading", "HUD"
-- and "game_paused", and the callbacks the game makes while a world runs.
--
-- Listeners reach their elements through the event's Target or the open
-- document, never through captured Elem values: an element that keeps a
-- listener which keeps the element would never be released.

-- The words the README's table of bindings uses.
local ACTIONS = {
  [0x1] = "Move forward", [0x2] = "Move back", [0x4] = "Move right", [0x8] = "Move left",
  [0x10] = "Sprint", [0x20] = "Crouch", [0x40] = "Jump when walking", [0x80] = "Pick up",
  [0x100] = "Drop what is held", [0x200] = "First- or third-person view",
  [0x400] = "First- or third-person view", [0x800] = "Walk or fly",
  [0x4000] = "Rise when flying", [0x8000] = "Strike with what is held",
  [0x10000] = "Turn the held item", [0x20000] = "Look left and right",
  [0x40000] = "Look up and down", [0x80000] = "Eat",
}

local KEY_NAMES = {
  [8] = "Backspace", [9] = "Tab", [13] = "Enter", [16] = "Shift", [17] = "Ctrl", [18] = "Alt",
  [27] = "Escape", [32] = "Space", [37] = "Left", [38] = "Up", [39] = "Right", [40] = "Down",
  [160] = "Left Shift", [161] = "Right Shift", [162] = "Left Ctrl", [163] = "Right Ctrl",
}

local BUTTON_NAMES = { [1] = "Left button", [2] = "Middle button", [3] = "Right button" }

-- What the hint offers, in the order shown, with the action that does it.
local ACTION_DROP = 0x100
local HINT_ACTIONS = { { 0x80, "pick up" }, { 0x8000, "strike" }, { ACTION_DROP, "drop" } }
-- Sent with the drop when what is aimed at takes what is held (the fire pit
-- a stick): letting go there builds on it.
local TAKEN_BY_TARGET = 0x100000
-- What an empty hint text offers.
local PICK_UP_AND_STRIKE = 0x80 | 0x8000

local EVENT_RESUME, EVENT_LOAD_WORLD, EVENT_CLOSE_WORLD, EVENT_NEW_WORLD = 5, 6, 7, 8

local KEY_ESCAPE = 27
-- The keys that move through a list longer than the panel.
local KEY_PAGE_UP, KEY_PAGE_DOWN, KEY_END, KEY_HOME, KEY_UP, KEY_DOWN = 33, 34, 35, 36, 38, 40
-- One notch of the wheel, and the rows it moves.
local WHEEL_NOTCH, ROWS_PER_NOTCH = 120, 3
-- The height row.xml gives a row: 32, with 4 above (its margin) and 10 below
-- (its padding: a list of sides repeats its last value for the sides it
-- does not name).
local ROW_PITCH = 46

-- What the game found wrong at start-up, one text a problem, listed in the
-- main menu's panel.
local startupProblems = {}

-- Why the world last asked for was not loaded, kept on the main menu.
local worldProblem = nil

-- The menu open now, and the furthest the loading bar has gone since the
-- loading screen opened: the bar never moves back.
local currentMenu = nil
local loadingShown = 0

-- The main menu stands also while a world the player closed is saved.
local function OnMainMenu()
  return currentMenu == "main" or currentMenu == "saving"
end

-- What was wrong with game.json, kept on the main menu's own line for it.
local settingsProblem = nil

-- The last energy and inventory texts: a HUD opened again after a pause
-- shows them until the next change.
local energyText = ""
local inventoryText = ""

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

local function ButtonName(button)
  return BUTTON_NAMES[button] or string.format("Button %d", button)
end

-- The name of the input bound to the action, mouse buttons first; nil when none.
local function InputNameOf(action)
  local key = nil
  for _, row in ipairs(Global.GetBindingList()) do
    if row.action == action then
      if row.button then return ButtonName(row.button) end
      key = key or row.key
    end
  end
  return key and KeyName(key) or nil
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

-- A name's place in the order a player counts: every run of digits compares
-- as its number (World 2 before World 10), letters without regard to case.
local function CountingKey(name)
  local key = name:lower():gsub("%d+", function(digits)
    digits = digits:gsub("^0+", "")
    if digits == "" then digits = "0" end
    return string.rep("0", 40 - #digits) .. digits
  end)
  return key
end

-- The saved worlds by number: World 1, World 2 ... World 10.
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
  local keys = {}
  for _, name in ipairs(names) do keys[name] = CountingKey(name) end
  table.sort(names, function(a, b)
    if keys[a] ~= keys[b] then return keys[a] < keys[b] end
    return a < b
  end)
  return names
end

local function UnusedWorldName()
  local taken = {}
  for _, name in ipairs(SavedWorlds()) do taken[name] = true end
  local n = 1
  while taken["World " .. n] do n = n + 1 end
  return "World " .. n
end

-- What the panel lists, and the first entry shown: a list longer than the
-- panel shows the entries that fit and, in the last place, where it stands;
-- the wheel, Up, Down, Page Up, Page Down, Home and End move through it.
-- An entry is {text=..., id=..., onclick=...} shown as a row, or one that
-- makes its own row, {id=..., pitch=<its height with its margin>,
-- makeRow=function(entry)}; one that can be cut where it is taller than a
-- page also has split=function(entry, room), its parts in order.
local panelItems = {}
-- The entries as paged: the items, those taller than a page in parts. Each
-- knows its item's place in the list (`place`), and a part which of how
-- many it is (`part`, `parts`).
local panelEntries = {}
local panelFirst = 1
-- The last entry the panel shows now, and the pixels a page has for entries.
local panelLast = 0
local panelRoom = 0
-- Whether the panel lists the start-up problems (nothing else replaced them).
local panelShowsProblems = false

local function PitchOf(entry)
  return entry.pitch or ROW_PITCH
end

-- The pixels the panel has for its rows. Before its first layout the panel
-- counts as ten rows high.
local function PanelHeight(panel)
  local height = panel:GetInnerRect().Height
  if height <= 0 then height = 10 * ROW_PITCH end
  return height
end

-- The entries as paged in pages of `room` pixels.
local function Paged(items, room)
  local entries = {}
  for place, item in ipairs(items) do
    item.place = place
    local parts = (item.split and PitchOf(item) > room) and item.split(item, room) or { item }
    for k, part in ipairs(parts) do
      part.place = place
      if #parts > 1 then part.part, part.parts = k, #parts end
      entries[#entries + 1] = part
    end
  end
  return entries
end

-- The last entry of the page that starts at `first`: one at least.
local function PageEndFrom(first, room)
  local last, used = first, PitchOf(panelEntries[first])
  while last < #panelEntries and used + PitchOf(panelEntries[last + 1]) <= room do
    last = last + 1
    used = used + PitchOf(panelEntries[last])
  end
  return last
end

-- The first entry of the page that ends at `last`: one at least.
local function PageStartTo(last, room)
  local first, used = last, PitchOf(panelEntries[last])
  while first > 1 and used + PitchOf(panelEntries[first - 1]) <= room do
    first = first - 1
    used = used + PitchOf(panelEntries[first])
  end
  return first
end

-- Where the page from `first` to `last` stands in the list, and the keys
-- that lead on from it: "5-8 of 9: Page Up, Page Down"; a page holding
-- part of an entry alone says which part, "5 (2/3) of 9". `lastFirst`
-- starts the last page.
local function PageLine(first, last, lastFirst)
  local from, to = panelEntries[first], panelEntries[last]
  local shown = from.place == to.place and tostring(from.place) or (from.place .. "-" .. to.place)
  if from == to and from.parts then shown = string.format("%s (%d/%d)", shown, from.part, from.parts) end
  local keys = "Page Up, Page Down"
  if first <= 1 then
    keys = "wheel, Page Down"
  elseif first >= lastFirst then
    keys = "Page Up, Home"
  end
  return string.format("%s of %d: %s", shown, #panelItems, keys)
end

local function PlainRow(entry)
  local row = Elem("GUI/row.xml")
  row:SetText(entry.text)
  return row
end

-- The panel is drawn only while it holds something: empty, it would stand
-- as a dark box beside the buttons.
local function DrawnWhenFilled(panel)
  panel:SetStyle({ visibility = #panel:GetChildren() == 0 and "hidden" or "visible" })
end

local ShowPanel

local function TurnPanel(rows)
  panelFirst = panelFirst + rows
  ShowPanel()
end

ShowPanel = function()
  local panel = Find("panel")
  if not panel then return end
  panel:ClearChildren()
  panelLast = 0
  panelEntries = {}
  if #panelItems == 0 then
    DrawnWhenFilled(panel)
    return
  end
  -- A list that does not fit gives its last place to the page line.
  local room, total = PanelHeight(panel), 0
  for _, item in ipairs(panelItems) do total = total + PitchOf(item) end
  local whole = total <= room
  if not whole then room = room - ROW_PITCH end
  panelRoom = room
  panelEntries = Paged(panelItems, room)
  local lastFirst = whole and 1 or PageStartTo(#panelEntries, room)
  panelFirst = math.max(1, math.min(panelFirst, lastFirst))
  local last = whole and #panelEntries or PageEndFrom(panelFirst, room)
  for i = panelFirst, last do
    local entry = panelEntries[i]
    local row = (entry.makeRow or PlainRow)(entry)
    row:SetID(entry.id)
    if entry.onclick then row:AddEventListener("click", entry.onclick) end
    panel:Attach(row)
  end
  panelLast = last
  if not whole then
    local more = Elem("GUI/row.xml")
    more:SetText(PageLine(panelFirst, last, lastFirst))
    more:SetID("panel_more")
    -- A click turns to the next page, from the last back to the first.
    more:AddEventListener("click", function()
      if panelFirst >= lastFirst then panelFirst = 1 else panelFirst = panelLast + 1 end
      ShowPanel()
    end)
    panel:Attach(more)
  end
  DrawnWhenFilled(panel)
end

-- Replaces the panel's list with `entries`, from the first unless keepPlace.
local function FillPanel(entries, keepPlace)
  panelItems = entries
  panelShowsProblems = false
  if not keepPlace then panelFirst = 1 end
  ShowPanel()
end

-- The first entry of the page before the one shown.
local function PreviousPageStart()
  if panelFirst <= 1 or #panelEntries == 0 then return 1 end
  return PageStartTo(panelFirst - 1, panelRoom)
end

-- Moves through the panel's list by a key; false for any other key.
local function PageByKey(key)
  if key == KEY_DOWN then TurnPanel(1)
  elseif key == KEY_UP then TurnPanel(-1)
  elseif key == KEY_PAGE_DOWN then TurnPanel(math.max(panelLast + 1 - panelFirst, 1))
  elseif key == KEY_PAGE_UP then TurnPanel(PreviousPageStart() - panelFirst)
  elseif key == KEY_HOME then TurnPanel(-#panelEntries)
  elseif key == KEY_END then TurnPanel(#panelEntries)
  else return false end
  return true
end

-- The wheel turned away from the player goes back up the list.
local function OnScroll(e)
  local delta = tonumber(e.ScrollDelta) or 0
  if delta == 0 or #panelEntries == 0 then return end
  local rows = math.floor(math.abs(delta) * ROWS_PER_NOTCH / WHEEL_NOTCH + 0.5)
  if rows < 1 then rows = 1 end
  TurnPanel(delta > 0 and -rows or rows)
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

-- The bindings in the order of actions, except that actions sharing a key
-- stand together where the first of them stands: Space jumps when walking
-- and rises when flying, and a page never shows one without the other.
local function BindingsByKey()
  local list, ordered, placed = Global.GetBindingList(), {}, {}
  for i, row in ipairs(list) do
    if not placed[i] then
      ordered[#ordered + 1] = row
      placed[i] = true
      for j = i + 1, #list do
        if row.key and not placed[j] and list[j].key == row.key then
          ordered[#ordered + 1] = list[j]
          placed[j] = true
        end
      end
    end
  end
  return ordered
end

-- One row per binding of game.json, keys then mouse buttons, each in the
-- order of actions (BindingsByKey); actions that do the same (the two keys
-- of the view) stand in one row naming each key: "C or V". Clicking a key
-- row waits for the new key, which takes the place of the row's first key.
local function BindingRows()
  local entries, sameJob = {}, {}
  for _, row in ipairs(BindingsByKey()) do
    local action = row.action
    local name = ActionName(action)
    if row.key and sameJob[name] then
      local entry = sameJob[name]
      entry.keys[#entry.keys + 1] = KeyName(row.key)
      if waitingAction ~= entry.action then entry.text = name .. ": " .. table.concat(entry.keys, " or ") end
    elseif row.key then
      local entry = {
        action = action,
        keys = { KeyName(row.key) },
        text = name .. ": " .. (waitingAction == action and "press a key" or KeyName(row.key)),
        id = string.format("binding:%d", action),
        onclick = function()
          waitingAction = action
          ShowControls(nil, true)
        end,
      }
      sameJob[name] = entry
      entries[#entries + 1] = entry
    else
      entries[#entries + 1] = {
        text = name .. ": " .. ButtonName(row.button),
        id = string.format("mouse_binding:%d", action),
        onclick = function()
          waitingAction = nil
          ShowControls("Mouse buttons are set in game.json", true)
        end,
      }
    end
  end
  return entries
end

-- note: the status line's text in place of the usual one.
ShowControls = function(note, keepPlace)
  FillPanel(BindingRows(), keepPlace)
  SetStatus(note or (waitingAction and "Press a key (Escape cancels)" or "Click a binding to change it"))
end

local function JoinNames(names)
  if #names == 1 then return names[1] end
  return table.concat(names, ", ", 1, #names - 1) .. " and " .. names[#names]
end

-- The key bound to the action; nil when none.
local function KeyOf(action)
  for _, row in ipairs(Global.GetBindingList()) do
    if row.key and row.action == action then return row.key end
  end
  return nil
end

-- Binds the key to the action; what the status line says about it. A key
-- other actions have is swapped: they take this action's old key.
local function Rebind(action, key)
  local oldKey = KeyOf(action)
  if key == oldKey then return "Not changed: " .. ActionName(action) .. " keeps " .. KeyName(key) end
  local holders, holderActions = {}, {}
  for _, row in ipairs(Global.GetBindingList()) do
    if row.key == key and row.action ~= action then
      holders[#holders + 1] = ActionName(row.action)
      holderActions[#holderActions + 1] = row.action
    end
  end
  Global.SetKeyBinding(key, action)
  if #holders == 0 then return nil end
  local was = #holders == 1 and (KeyName(key) .. " was " .. holders[1] .. "'s key")
    or (KeyName(key) .. " was the key of " .. JoinNames(holders))
  if oldKey == nil then return was .. " and still is" end
  for _, holder in ipairs(holderActions) do Global.SetKeyBinding(oldKey, holder) end
  return was .. "; " .. JoinNames(holders) .. (#holders == 1 and " now takes " or " now take ") .. KeyName(oldKey)
end

local function OnKey(e)
  if waitingAction == nil then
    PageByKey(e.Key)
    return
  end
  local action = waitingAction
  waitingAction = nil
  if e.Key == KEY_ESCAPE then
    local key = KeyOf(action)
    ShowControls("Not changed: " .. ActionName(action) .. " keeps " .. (key and KeyName(key) or "no key"), true)
    return
  end
  ShowControls(Rebind(action, e.Key), true)
end

-- A problem row (problem.xml) is 400 wide, less 10 on each side for its
-- lines; a little more is kept back so the drawn font never needs more
-- room than the measured one.
local PROBLEM_LINE_WIDTH = 376
-- Above a row's lines: its margin (4) and padding (4); below: its padding (4).
local PROBLEM_ROW_EXTRA = 12
-- The lines of each problem text and the height of one line, measured in
-- the font of problem_line.xml.
local problemLines = {}
local problemLineHeight = nil
local problemsRetry = false

local function ProblemCount()
  local count = #startupProblems
  return string.format(count == 1 and "%d problem at start-up, listed on the right"
    or "%d problems at start-up, listed on the right", count)
end

-- The longest start of a word that fits the width, one character at least,
-- and up to its last slash when it has one, so a long path breaks between
-- its folders.
local function FittingStart(word, measurer)
  local low, high = 1, #word
  while low < high do
    local middle = (low + high + 1) // 2
    if measurer:MeasureText(word:sub(1, middle)).X <= PROBLEM_LINE_WIDTH then low = middle else high = middle - 1 end
  end
  local length = low
  local slash = word:sub(1, length):match("^.+()[/\\]")
  if slash then length = slash end
  return word:sub(1, length)
end

-- The text in lines that fit a problem row, broken at spaces; a word wider
-- than a line is broken as FittingStart says.
local function WrapProblem(text, measurer)
  local function Fits(line) return measurer:MeasureText(line).X <= PROBLEM_LINE_WIDTH end
  local lines, line = {}, ""
  for word in text:gmatch("%S+") do
    local longer = line == "" and word or (line .. " " .. word)
    if Fits(longer) then
      line = longer
    else
      if line ~= "" then lines[#lines + 1] = line end
      while not Fits(word) do
        local start = FittingStart(word, measurer)
        lines[#lines + 1] = start
        word = word:sub(#start + 1)
      end
      line = word
    end
  end
  if line ~= "" or #lines == 0 then lines[#lines + 1] = line end
  return lines
end

local function ProblemRow(entry)
  local row = Elem("GUI/problem.xml")
  row:SetStyle({ height = string.format("%dpx", #entry.lines * problemLineHeight) })
  for _, text in ipairs(entry.lines) do
    local line = Elem("GUI/problem_line.xml")
    line:SetText(text)
    line:SetStyle({ height = string.format("%dpx", problemLineHeight) })
    row:Attach(line)
  end
  return row
end

local function ProblemEntry(id, lines, split)
  return {
    id = id,
    lines = lines,
    pitch = #lines * problemLineHeight + PROBLEM_ROW_EXTRA,
    makeRow = ProblemRow,
    split = split,
  }
end

-- A problem taller than a page is read a page of lines at a time: its
-- first part keeps its id, the next ones are "problem:<n>:2" and on.
local function SplitProblem(entry, room)
  local perPart = math.max(1, (room - PROBLEM_ROW_EXTRA) // problemLineHeight)
  local parts = {}
  for first = 1, #entry.lines, perPart do
    local lines = table.move(entry.lines, first, math.min(first + perPart - 1, #entry.lines), 1, {})
    parts[#parts + 1] = ProblemEntry(#parts == 0 and entry.id or (entry.id .. ":" .. (#parts + 1)), lines)
  end
  return parts
end

-- One entry a problem, each a whole row unless taller than a page; nil
-- while one is not measured yet.
local function ProblemEntries()
  local entries = {}
  for i, problem in ipairs(startupProblems) do
    local lines = problemLines[problem]
    if lines == nil or problemLineHeight == nil then return nil end
    entries[i] = ProblemEntry("problem:" .. i, lines, SplitProblem)
  end
  return entries
end

local ShowProblems

-- A line has its font once drawn, and a laid-out line has been drawn: the
-- line left in the panel measures the problems at the next update.
local function MeasureProblemsNextUpdate()
  local panel = Find("panel")
  if panel then
    local probe = Elem("GUI/problem_line.xml")
    probe:SetText(ProblemCount())
    probe:SetID("problem_probe")
    panel:Attach(probe)
    DrawnWhenFilled(panel)
  end
  if problemsRetry then return end
  problemsRetry = true
  Gui.CreateTimeout(0, function()
    problemsRetry = false
    if not panelShowsProblems or not OnMainMenu() then return end
    local probe = Find("problem_probe")
    if probe and probe:GetInnerRect().Width > 0 then
      problemLineHeight = problemLineHeight or math.ceil(probe:MeasureText("Ag").Y)
      for _, problem in ipairs(startupProblems) do
        problemLines[problem] = problemLines[problem] or WrapProblem(problem, probe)
      end
    end
    ShowProblems()
  end)
end

-- The problems in the panel, paged like the other lists, and their count
-- on the status line.
ShowProblems = function()
  waitingAction = nil
  SetStatus(ProblemCount())
  local panel = Find("panel")
  if not panel then return end
  local entries = ProblemEntries()
  if entries and panel:GetInnerRect().Height > 0 then
    FillPanel(entries)
  else
    FillPanel({})
    MeasureProblemsNextUpdate()
  end
  panelShowsProblems = true
end

-- The button that lists the problems again, there only when there are
-- some; it stands at the foot of the column, out of the other buttons' way.
local function OfferProblems()
  local button = Find("problems")
  if not button or #startupProblems == 0 then return end
  button:SetText(string.format("Problems (%d)", #startupProblems))
  button:SetStyle({ visibility = "visible" })
  button:AddEventListener("click", function() ShowProblems() end)
end

-- A New World's seed is the sum of its seed text's bytes. The text is made
-- of printable characters summing to a number drawn evenly from a range of
-- four million, so New Worlds made one after another rarely share a seed.
local SEED_SUM_LOW, SEED_SUM_HIGH = 128, 128 + 4194303
local PRINTABLE_HIGH = 126

local function NewSeedText()
  local sum = math.random(SEED_SUM_LOW, SEED_SUM_HIGH)
  -- As few characters as can hold the sum, each within one of the others:
  -- all of them printable (63 to 126).
  local count = (sum + PRINTABLE_HIGH - 1) // PRINTABLE_HIGH
  local low = sum // count
  local high = sum - low * count
  return string.rep(string.char(low + 1), high) .. string.rep(string.char(low), count - high)
end

-- Close World asked by the player: while the world is saved the main menu
-- stands, New World, Continue and Load World shown unavailable and the
-- status line saying why; the last of them clicked meanwhile is taken once
-- the world is saved.
local closingWorld = false
local afterSave = nil
local WORLD_BUTTONS = { new_world = "New World", continue = "Continue", load_world = "Load World" }

local function ShowSaving()
  local pending = afterSave and (" - " .. afterSave.name .. " once it is saved") or ""
  SetStatus("Saving the world" .. pending)
end

-- The button's action now, or once the world is saved.
local function WorldButton(id, action)
  return function()
    if currentMenu ~= "saving" then
      action()
      return
    end
    afterSave = { name = WORLD_BUTTONS[id], action = action }
    ShowSaving()
  end
end

local function OpenMain(saving)
  waitingAction = nil
  local menu = Elem("GUI/main.xml")
  -- While saving, the press is what counts: the menu opens anew once the
  -- world is saved, and a release there would find another button.
  local pressed = saving and "mousedown" or "click"
  menu:GetElementByID("new_world"):AddEventListener(pressed, WorldButton("new_world", function()
    Global.Invoke(EVENT_NEW_WORLD, UnusedWorldName(), NewSeedText(), {})
  end))
  menu:GetElementByID("continue"):AddEventListener(pressed, WorldButton("continue", function()
    Global.Invoke(EVENT_LOAD_WORLD)
  end))
  menu:GetElementByID("load_world"):AddEventListener(pressed, WorldButton("load_world", ShowWorlds))
  if saving then
    for id in pairs(WORLD_BUTTONS) do
      menu:GetElementByID(id):SetStyle({ ["background-color"] = "0.16 0.18 0.22 1", ["border-color"] = "0.3 0.32 0.36 1",
                                         ["font-color"] = "0.5 0.52 0.56 1" })
    end
  end
  menu:GetElementByID("controls"):AddEventListener("click", function()
    waitingAction = nil
    ShowControls()
  end)
  menu:AddEventListener("keydown", OnKey)
  menu:AddEventListener("scroll", OnScroll)
  panelItems = {}
  panelEntries = {}
  menu:Open()
  if #startupProblems > 0 then
    OfferProblems()
    ShowProblems()
  end
  if worldProblem then
    local line = Find("world_problem")
    if line then line:SetText(worldProblem) end
  end
  if settingsProblem then
    local line = Find("settings_problem")
    if line then line:SetText(settingsProblem) end
  end
  if saving then ShowSaving() end
end

local function OpenLoading()
  Elem("GUI/loading.xml"):Open()
end

local function OpenHud()
  Elem("GUI/hud.xml"):Open()
  -- What the world lost when it opened, over the view.
  local problem = Find("world_problem")
  if problem and worldProblem then
    problem:SetText(worldProblem)
    problem:SetStyle({ visibility = "visible" })
  end
  local energy = Find("energy")
  if energy then energy:SetText(energyText) end
  local inventory = Find("inventory")
  if inventory then inventory:SetText(inventoryText) end
end

local function OpenPaused()
  local menu = Elem("GUI/game_paused.xml")
  menu:GetElementByID("resume"):AddEventListener("click", function() Global.Invoke(EVENT_RESUME) end)
  -- The game shows the saving screen, then the main menu once saved.
  menu:GetElementByID("close_world"):AddEventListener("click", function()
    closingWorld = true
    Global.Invoke(EVENT_CLOSE_WORLD)
  end)
  menu:Open()
  -- Paused again after a Close World whose save failed: the world stays
  -- open, the reason stands here, and a choice made meanwhile is dropped.
  afterSave = nil
  if worldProblem then
    local line = Find("world_problem")
    if line then line:SetText(worldProblem) end
  end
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

-- The hint's text, nil while hidden; each change is printed once.
local hintShown = nil

local function NoteHint(text)
  if text == hintShown then return end
  hintShown = text
  print(text and ("[gui] hint " .. text) or "[gui] hint hidden")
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
  -- Once a pause: the pause menu asked for again while open is the same pause.
  if name == "game_paused" and currentMenu ~= "game_paused" and diagnostics.Position then
    print("[gui] paused at " .. diagnostics.Position)
  end
  io.stdout:flush()
  -- A loading screen asked for again (a save after a generation) stays, bar and all.
  if name == "loading" and (currentMenu == "loading" or currentMenu == "saving") then return end
  if name == "loading" then loadingShown = 0 end
  if name == "loading" and closingWorld then
    -- The world the player closed is being saved: the main menu stands meanwhile.
    currentMenu = "saving"
    OpenMain(true)
    return
  end
  closingWorld = false
  currentMenu = name
  open()
  if name == "main" and afterSave then
    local pending = afterSave
    afterSave = nil
    pending.action()
  end
end

function ShowWorldProblem(text)
  text = tostring(text)
  worldProblem = text ~= "" and text or nil
  local line = Find("world_problem")
  if line then line:SetText(text) end
end

-- The panel's page is made again for the new size once the menu has been
-- laid out at it: two updates on, as the first runs its timeouts before
-- its layout.
function WindowResized()
  if not OnMainMenu() then return end
  Gui.CreateTimeout(0, function()
    Gui.CreateTimeout(0, function()
      if OnMainMenu() then ShowPanel() end
    end)
  end)
end

-- Each argument one problem.
function ShowStartupProblem(...)
  startupProblems = {}
  for i = 1, select("#", ...) do
    local problem = tostring((select(i, ...)))
    if problem ~= "" then startupProblems[#startupProblems + 1] = problem end
  end
  if #startupProblems == 0 then return end
  OfferProblems()
  ShowProblems()
end

function ShowSettingsProblem(text)
  settingsProblem = tostring(text)
  local line = Find("settings_problem")
  if line then line:SetText(settingsProblem) end
end

-- The hint offers what a press does to the thing in reach, by the inputs
-- bound to it. The game sends the offered actions' bits as the text; an
-- empty text offers picking up and striking, any other text is shown as it
-- stands.
local function HintText(offered)
  local parts = {}
  for _, offer in ipairs(HINT_ACTIONS) do
    local input = InputNameOf(offer[1])
    if input and offered & offer[1] ~= 0 then
      local word = offer[2]
      if offer[1] == ACTION_DROP and offered & TAKEN_BY_TARGET ~= 0 then word = "drop it in" end
      parts[#parts + 1] = input .. ": " .. word
    end
  end
  return table.concat(parts, "    ")
end

function GUI_HideHint()
  NoteHint(nil)
  local hint = Find("hint")
  if hint then hint:SetStyle({ visibility = "hidden" }) end
  local bar = Find("hint_progress")
  if bar then bar:SetStyle({ width = "0%" }) end
end

function GUI_ShowHint(text)
  text = tostring(text or "")
  local offered = math.tointeger(tonumber(text))
  if offered then
    text = HintText(offered)
  elseif text == "" then
    text = HintText(PICK_UP_AND_STRIKE)
  end
  -- An offer no input can make is no offer.
  if text == "" then return GUI_HideHint() end
  NoteHint(text)
  local hint = Find("hint")
  if hint then
    hint:SetText(text)
    hint:SetStyle({ visibility = "visible" })
  end
end

-- A press of pick-up or strike, and whether it acts on what the hint offers.
function ActionPressed(action, taken)
  action = math.tointeger(tonumber(action)) or 0
  local word = "act"
  for _, offer in ipairs(HINT_ACTIONS) do
    if offer[1] == action then word = offer[2] end
  end
  print("[gui] pressed " .. (InputNameOf(action) or "an unbound input") .. ": " ..
        (taken and word or ("nothing to " .. word)))
  io.stdout:flush()
end

-- What the player holds: the item's name (empty when it has none to tell),
-- or false when nothing.
function UpdateHeldItem(name)
  if name == false or name == nil then
    print("[gui] holding nothing")
  else
    print("[gui] holding " .. (tostring(name) ~= "" and tostring(name) or "an item"))
  end
  io.stdout:flush()
end

-- What just happened to the player, under the hint for a few seconds:
-- the last said stays its full time.
local MESSAGE_SECONDS = 4
local messageTimeout = nil

local function SayOnScreen(text)
  print("[gui] said " .. text)
  io.stdout:flush()
  local line = Find("message")
  if not line then return end
  line:SetText(text)
  line:SetStyle({ visibility = "visible" })
  if messageTimeout then Gui.CancelTimeout(messageTimeout) end
  messageTimeout = Gui.CreateTimeout(MESSAGE_SECONDS, function()
    messageTimeout = nil
    local shown = Find("message")
    if shown then shown:SetStyle({ visibility = "hidden" }) end
  end)
end

-- A held tool worn out by its last blow, by its name (empty when it has
-- none to tell).
function ToolBroke(name)
  name = tostring(name or "")
  SayOnScreen("The " .. (name ~= "" and name or "tool") .. " broke")
end

-- A model of the player's own whose collider the player touches, by its
-- name: its collider may reach where nothing of it is drawn.
function StoppedByOwnModel(name)
  name = tostring(name or "")
  SayOnScreen("Your own model " .. name .. " stops you here: its collider reaches this far")
end

-- The ground being dug sank out of reach where the player stands.
function GroundOutOfReach()
  SayOnScreen("The hollow is out of reach: step closer")
end

-- A construction made anew from what was delivered to it, by its name
-- (empty when it has none to tell): "The campfire is laid".
function ThingBuilt(name)
  name = tostring(name or "")
  SayOnScreen("The " .. (name ~= "" and name or "construction") .. " is laid")
end

function GUI_HintProgress(progress)
  local bar = Find("hint_progress")
  if bar then bar:SetStyle({ width = string.format("%d%%", math.floor((tonumber(progress) or 0) * 100)) }) end
end

function LoadingProgress(step, progress)
  -- The saving steps report no share of the save that a player could trust:
  -- the status line says only that it saves.
  if currentMenu == "saving" then return end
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
  local share = tonumber(energy) or 0
  if share ~= share or share < 0 then share = 0 end
  if share > 1 then share = 1 end
  energyText = string.format("Energy %d%%", math.floor(share * 100))
  local label = Find("energy")
  if label then label:SetText(energyText) end
end

-- An item kind by the last part of its asset's path, or by its asset id.
local function ItemName(typeEntity)
  local asset = Global.GetAsset(tonumber(typeEntity) or 0)
  local path = asset and asset.PathID and asset.PathID.Path
  if type(path) == "string" and path ~= "" then return path:match("([^/\\]+)$") or path end
  return string.format("Item %d", tonumber(typeEntity) or 0)
end

-- The inventory's JSON form: "Items", a list of {"TypeEntity", "Type",
-- "Quantity"} in entry order, and "SelectedIndex" (from 0) of the selected
-- entry, which is shown in brackets.
local function InventoryText(inventory)
  if type(inventory) ~= "table" or type(inventory.Items) ~= "table" then return "Inventory empty" end
  local selected = tonumber(inventory.SelectedIndex) or 0
  local parts = {}
  for i, item in ipairs(inventory.Items) do
    if type(item) == "table" then
      local text = ItemName(item.TypeEntity) .. " x" .. tostring(math.floor(tonumber(item.Quantity) or 0))
      if i - 1 == selected then text = "[" .. text .. "]" end
      parts[#parts + 1] = text
    end
  end
  return #parts > 0 and table.concat(parts, "   ") or "Inventory empty"
end

function UpdateInventory(inventory)
  inventoryText = InventoryText(inventory)
  local label = Find("inventory")
  if label then label:SetText(inventoryText) end
end

-- From the clock alone, two starts in the same second would make the same
-- seed texts: the system's random bytes come in too, where it has them.
local function StartingSeed()
  local seed = os.time()
  local source = io.open("/dev/urandom", "rb")
  if source then
    local bytes = source:read(4)
    source:close()
    if bytes and #bytes == 4 then seed = seed ~ string.unpack("<I4", bytes) end
  end
  return seed
end

math.randomseed(StartingSeed())
