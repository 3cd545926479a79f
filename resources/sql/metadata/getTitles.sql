SELECT * FROM Titles;
