Option Explicit
Dim i, s, d
Function Fib(n)
  If n < 2 Then
    Fib = n
  Else
    Fib = Fib(n - 1) + Fib(n - 2)
  End If
End Function
WScript.Echo "fib", Fib(20)
s = ""
For i = 1 To 5 Step 2
  s = s & i & ","
Next
WScript.Echo s
Set d = CreateObject("Scripting.Dictionary")
d.Add "a", 1
d("b") = 2
WScript.Echo d.Count, d("a"), d.Exists("b"), Join(d.Keys, "|")
Class Point
  Public X, Y
  Private Sub Class_Initialize() : X = 1 : Y = 2 : End Sub
  Public Property Get Sum() : Sum = X + Y : End Property
  Public Default Function Describe(p) : Describe = p & "(" & X & "," & Y & ")" : End Function
End Class
Dim p : Set p = New Point
p.X = 10
WScript.Echo p.Sum, p("pt"), TypeName(p)
On Error Resume Next
Dim z : z = 1 / 0
WScript.Echo Err.Number, Err.Description
On Error GoTo 0
Select Case 5
  Case 1, 2 : WScript.Echo "no"
  Case 3 To 6 : WScript.Echo "range"
  Case Else : WScript.Echo "else"
End Select
Dim arr(2) : arr(0) = "x" : arr(2) = "z"
WScript.Echo UBound(arr), Join(arr, "-")
ReDim b(1) : b(1) = 5 : ReDim Preserve b(3) : WScript.Echo UBound(b), b(1)
Dim re : Set re = New RegExp
re.Pattern = "(\d+)" : re.Global = True
WScript.Echo re.Replace("a1b22c", "<$1>"), re.Execute("a1b22c").Count
WScript.Echo CInt(2.5), CInt(3.5), 7 \ 2, 7 Mod 3, 2 ^ 10, TypeName(32767 + 1), Hex(255), "x" & Null
WScript.Echo Eval("1 + 2 * 3"), DateSerial(2024, 2, 30), FormatNumber(1234567.891, 2)
Dim k : Do While k < 3 : k = k + 1 : Loop : WScript.Echo k
WScript.Echo UCase(Mid("hello", 2, 3)), InStr("abc", "c"), Replace("aaa", "a", "b", 1, 2), Split("a,b,c", ",")(1)
x = 1
