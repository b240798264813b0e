local s = ""
for i = 1, 20000 do
    s = s .. "item" .. i .. ";"
end
result = #s
