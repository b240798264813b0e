For Each x In Array("a", "b") : s = s & x : Next
WScript.Echo s