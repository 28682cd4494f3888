-- Spreads the requests over sessions made before the run. The file named
-- by the first argument holds one path a line, each naming the page and a
-- session; the second argument is the thread count. Each thread takes its
-- share of the paths and cycles through it, so with one path per
-- connection every request restores a session of its own and makes the
-- page anew.
local threads = 0

function setup(thread)
  thread:set("index", threads)
  threads = threads + 1
end

function init(args)
  local count = tonumber(args[2])
  local line = 0
  paths = {}
  for path in io.lines(args[1]) do
    if line % count == index then paths[#paths + 1] = path end
    line = line + 1
  end
  following = 1
end

function request()
  local path = paths[following]
  following = following % #paths + 1
  return wrk.format("GET", path)
end
