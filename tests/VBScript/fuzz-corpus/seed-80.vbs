a = Array(1, 2, 3)
For Each x In a : a(2) = 0 : s = s & x : Next
WScript.Echo s, a(2)