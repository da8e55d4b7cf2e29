On Error Resume Next
Select Case x
Case 1, 2 : y = 1
Case Else
Do While y < 3 : y = y + 1 : Loop
End Select
