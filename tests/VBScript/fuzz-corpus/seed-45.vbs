Class C
 Sub Class_Initialize : WScript.Echo "init" : End Sub
 Sub Class_Terminate : WScript.Echo "term" : End Sub
End Class
Set o = New C
Set o = Nothing
WScript.Echo "after"