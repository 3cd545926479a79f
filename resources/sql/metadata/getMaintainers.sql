SELECT * FROM Maintainers;
