s = "x = 1 : "
For i = 1 To 5 : s = s & s : Next
Execute s
ExecuteGlobal "Function G(a) : G = a * 2 : End Function"
WScript.Echo Eval("G(21) + x"), x
