Function F(n) : If n Then F=1 Else F=2 : End Function
If c Then a = 1 Else a = 2 End If
If c Then
 x = 1
ElseIf d Then x = 2
Else x = 3
End If
Select Case x
Case 1 y = "one"
Case Else y = "other"
End Select
Sub S() w = 1 End Sub
Call (New C).M()
v = (f)(4) : w = ((a))(0)(0)
default = 4 : property = 5
x = -3 ^ 2 & "x" &hi
b = 3 => 2 Or 3 =< 2 Or 3 >< 2
