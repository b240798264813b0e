local Counter = {}
Counter.__index = Counter
function Counter.new()
    return setmetatable({n = 0}, Counter)
end
function Counter:add(x)
    self.n = self.n + x
end
local c = Counter.new()
for i = 1, 1000000 do
    c:add(i)
end
result = c.n
