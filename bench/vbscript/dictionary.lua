local d = {}
local count = 0
for i = 1, 200000 do
    local key = "k" .. i
    if d[key] ~= nil then error("key exists") end
    d[key] = i
    count = count + 1
end
local total = 0
for i = 1, 200000 do
    local key = "k" .. i
    if d[key] ~= nil then total = total + d[key] end
end
for i = 1, 200000, 2 do
    local key = "k" .. i
    if d[key] == nil then error("no key") end
    d[key] = nil
    count = count - 1
end
result = count + total
