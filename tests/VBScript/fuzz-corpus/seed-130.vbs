Set r = New RegExp
r.Pattern = "(\w+)@(\w+)"
WScript.Echo r.Replace("a@b c@d", "$2#$1")
r.Global = True
WScript.Echo r.Replace("a@b c@d", "$2#$1")