select max(right(materialInfoId,4)) from materialInfo where isnumeric(right(materialInfoId,4)) and materialInfoId like 'A01____'
