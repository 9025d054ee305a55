SP2
MA 10,-20
DR 1,1
VA0,0,0,10,5
MA 35,20
LAGroesse: ae oe ue Ae Oe Ue ss
VA0,1,2,3,-4,5,6
VA0,7,8
VA0,1,2,3,-4
VA0,9,9,5,6
DF
MA 100,-200
DR 0,0
MA 0,0
OR
SI 38,28
DI 2510,0
VS1
DF
CH
