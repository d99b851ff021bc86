POLL1   01 y* n* *
POLL1   02 Pacific^Ocean Atlantic* *
poll1   01 lower
POLL1    3 one two
