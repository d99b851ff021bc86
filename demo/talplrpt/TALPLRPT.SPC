FEEDBACK01 a b c d *
FEEDBACK02 y* n* *
FEEDBACK03 1 2 3 4 5 *
Games   01 chess checkers trivia poker *
Games   02 less^than^1 1^to^5 more* *
Games   03 y* n*
