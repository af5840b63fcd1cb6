garbage
