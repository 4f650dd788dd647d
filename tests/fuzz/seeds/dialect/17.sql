select * from dbo.sysobjects where id = object_id(N'[dbo].[kp_val]') and OBJECTPROPERTY(id, N'IsProcedure') = 1
