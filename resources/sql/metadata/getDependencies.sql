SELECT * FROM Dependencies;
