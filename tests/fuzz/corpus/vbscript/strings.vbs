Set r = New RegExp
r.Pattern = "(\w+)@(\w+)" : r.Global = True
WScript.Echo r.Replace("a@b c@d", "$2#$1"), Replace("aaa", "a", "bb"), Mid("汉字文本", 2, 2)
WScript.Echo FormatNumber(1234.5, 2), CDate("2024-01-02"), Split("a,b", ",")(1), Hex(255)
