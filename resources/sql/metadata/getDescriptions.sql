SELECT * FROM Descriptions;
