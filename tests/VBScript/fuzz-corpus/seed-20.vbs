Function Twice(n)
 Twice = n * 2
End Function
WScript.Echo Twice(21)