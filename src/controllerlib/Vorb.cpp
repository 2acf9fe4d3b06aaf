// filled by its own library's code
