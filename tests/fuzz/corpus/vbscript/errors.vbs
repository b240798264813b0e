On Error Resume Next
Function F() : F = 1 / 0 : End Function
For x = 1 To F() : n = n + 1 : Next
Select Case F()
Case Else : n = 0
End Select
Err.Raise 5, "src", "text"
WScript.Echo Err.Number, Err.Description, n
On Error GoTo 0
