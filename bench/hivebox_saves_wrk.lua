-- Hivebox's save flow in the sessions made before the run: a session opens
-- its item's edit page from the list, posts the form with the quantity one
-- higher, follows the 303 to the list, opens the item again, and so on.
-- The file named by the first argument holds a line a session,
-- "<session ID> <row> <path of its list>" (row: the list's row, from 1, of
-- the item the session edits); the second argument is the thread count.
-- wrk's request() is not told its connection, so each response queues the
-- next request of the session it names and a connection sends the oldest
-- one queued: with one session a connection, each session has one request
-- at a time. done() prints "Saves: N" (posts answered by the redirection),
-- "Unsaved: N" (posts answered by the form and its message) and "Lost: N"
-- (responses that named no session of the run).
local threads = {}

function setup(thread)
  thread:set("index", #threads)
  table.insert(threads, thread)
end

-- Each entry: method, path and, for a post, its form; formatted when sent
-- (wrk's headers are not set up yet in init).
local queue, first, last = {}, 1, 0

local function push(method, path, form)
  last = last + 1
  queue[last] = { method, path, form }
end

function init(args)
  local count = tonumber(args[2])
  local line = 0
  rows = {}
  saves, unsaved, lost = 0, 0, 0
  for text in io.lines(args[1]) do
    if line % count == index then
      local session, row, path = text:match("^(%S+) (%d+) (%S+)$")
      rows[session] = tonumber(row)
      push("GET", path)
    end
    line = line + 1
  end
end

local function formatted(entry)
  if entry[3] then
    return wrk.format("POST", entry[2], { ["Content-Type"] = "application/x-www-form-urlencoded" }, entry[3])
  end
  return wrk.format("GET", entry[2])
end

local calls = 0

function request()
  calls = calls + 1
  -- wrk asks the first thread for one request before the run to check
  -- it, and sends nothing of it.
  if index == 0 and calls == 1 and queue[first] then return formatted(queue[first]) end
  local next = queue[first]
  if next == nil then
    -- Never met while every session has its request: a response comes
    -- before its connection asks for the next one.
    lost = lost + 1
    return wrk.format("GET", "/nothing-queued")
  end
  queue[first] = nil
  first = first + 1
  return formatted(next)
end

local entities = { amp = "&", lt = "<", gt = ">", quot = "\"", ["#39"] = "'" }

local function unescaped(text)
  return (text:gsub("&(#?%w+);", function(name) return entities[name] or ("&" .. name .. ";") end))
end

local function formEncoded(text)
  return (text:gsub("[^%w%-%._~]", function(c) return string.format("%%%02X", c:byte()) end))
end

local function pathOf(url)
  local path = url:gsub("^https?://[^/]+", "")
  return path
end

-- A component URL names its session after "/vc/<page>/" or "/vc/", a
-- direct action's in its query.
local function sessionIn(url)
  return url:match("/vc/[^/]*%.vl/([^/]+)") or url:match("/vc/([^/]+)/") or url:match("[?&]vlsid=([^&]+)")
end

function response(status, headers, body)
  if status == 303 then
    local location = headers["location"] or headers["Location"]
    if location and rows[sessionIn(location) or ""] then
      saves = saves + 1
      push("GET", pathOf(location))
      return
    end
    lost = lost + 1
    return
  end
  local action = body:match('<[Ff][Oo][Rr][Mm][^>]-action="([^"]+)"')
  if action then
    action = unescaped(action)
    if not rows[sessionIn(action) or ""] then
      lost = lost + 1
      return
    end
    if body:find('class="error"', 1, true) then unsaved = unsaved + 1 end
    local values = {}
    for field in body:gmatch("<[Ii][Nn][Pp][Uu][Tt]([^>]*)>") do
      local key = field:match('name="([^"]*)"')
      if key then values[key] = field:match('value="([^"]*)"') or "" end
    end
    local name = values["name"] or ""
    local quantity = tonumber(values["quantity"] or "0") or 0
    local form = "name=" .. formEncoded(unescaped(name)) .. "&quantity=" .. ((quantity + 1) % 100000) ..
                 "&save=Save"
    push("POST", action, form)
    return
  end
  -- The list: the row of the session's item leads to its edit page.
  local n, session, link = 0, nil, nil
  for href in body:gmatch('<tr><td><[aA] href="([^"]+)">') do
    n = n + 1
    session = session or sessionIn(unescaped(href))
    if session and n == rows[session] then
      link = unescaped(href)
      break
    end
  end
  if link then push("GET", pathOf(link)) else lost = lost + 1 end
end

function done(summary, latency, requests)
  local s, u, l = 0, 0, 0
  for _, thread in ipairs(threads) do
    s = s + thread:get("saves")
    u = u + thread:get("unsaved")
    l = l + thread:get("lost")
  end
  io.write(string.format("Saves: %d\nUnsaved: %d\nLost: %d\n", s, u, l))
end
