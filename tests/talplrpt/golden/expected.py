# Writes TALPLRPT.TXT, the report expected from this fixture on 5 March 1994
# at 14:07. Every count and percentage below was worked out by hand from
# talprsps.txt and TALPLRPT.SPC (file read from its end, latest submission
# only, first matching pattern); this script only lays the rows out.
def header(page):
    return ("\n" + "POLLS AND QUESTIONNAIRES REPORT" + " " + " " * 19 + "05-MAR-94" + "   14:07 "
            + ("Page %d" % page).rjust(10) + "\n\n\n\n"
            + " " * 33 + "Male     Female     Paid      Free     Overall\n"
            + " " * 31 + "-------   -------   -------   -------    -------\n")

def block(label, rows, totals):
    out = ""
    for i, (text, m, mp, f, fp, p, pp, r, rp, t, tp) in enumerate(rows):
        out += "\n" + (label if i == 0 else " " * 11) + "   " + text.ljust(14)[:14]
        out += " %4d(%s) %4d(%s) %4d(%s) %4d(%s) %5d(%s)" % (m, mp, f, fp, p, pp, r, rp, t, tp)
    out += "\n" + " " * 30 + "----" + " " * 6 + "----" + " " * 6 + "----" + " " * 6 + "----" + " " * 6 + "-----"
    out += "\n%33d %9d %9d %9d %10d\n" % totals
    return out

report = header(1)
report += block("POLL1    01", [
    ("y* ...........", 3, "50%", 2, "67%", 2, "50%", 3, "60%", 5, "56%"),
    ("n* ...........", 1, "17%", 1, "33%", 1, "25%", 1, "20%", 2, "22%"),
    ("* ............", 2, "33%", 0, " 0%", 1, "25%", 1, "20%", 2, "22%"),
], (6, 3, 4, 5, 9))
report += block("POLL1    02", [
    ("Pacific Ocean ", 0, " 0%", 2, "67%", 1, "25%", 1, "25%", 2, "25%"),
    ("Atlantic* ....", 2, "40%", 0, " 0%", 1, "25%", 1, "25%", 2, "25%"),
    ("* ............", 3, "60%", 1, "33%", 2, "50%", 2, "50%", 4, "50%"),
], (5, 3, 4, 4, 8))
report += block("POLL1    03", [
    ("one ..........", 0, " 0%", 1, "33%", 1, "50%", 0, " 0%", 1, "17%"),
    ("two ..........", 1, "33%", 1, "33%", 1, "50%", 1, "25%", 2, "33%"),
    ("three ........", 2, "67%", 0, " 0%", 0, " 0%", 2, "50%", 2, "33%"),
    (" .............", 0, " 0%", 1, "33%", 0, " 0%", 1, "25%", 1, "17%"),
], (3, 3, 2, 4, 6))

report += "\f" + header(2)
report += block("poll1    01", [
    ("lower ........", 0, " 0%", 0, " 0%", 0, " 0%", 0, " 0%", 0, " 0%"),
], (0, 0, 0, 0, 0))

report += "\f" + header(3)
report += block("STRAY    01", [
    ("hell .........", 1, "100", 0, " 0%", 1, "100", 0, " 0%", 1, "100"),
], (1, 0, 1, 0, 1))

report += "\f" + header(4)
report += block("COLORS   01", [
    ("Blue .........", 0, " 0%", 1, "50%", 1, "50%", 0, " 0%", 1, "33%"),
    ("red ..........", 1, "100", 1, "50%", 1, "50%", 1, "100", 2, "67%"),
], (1, 2, 2, 1, 3))
report += block("COLORS   02", [
    ("a* ...........", 1, "100", 2, "100", 2, "100", 1, "100", 3, "100"),
], (1, 2, 2, 1, 3))
report += block("COLORS   03", [
    ("nul byte .....", 0, " 0%", 1, "50%", 1, "50%", 0, " 0%", 1, "33%"),
    ("A long answer ", 0, " 0%", 1, "50%", 0, " 0%", 1, "100", 1, "33%"),
    ("Thirteen char ", 1, "100", 0, " 0%", 1, "50%", 0, " 0%", 1, "33%"),
], (1, 2, 2, 1, 3))
report += block("COLORS   04", [
    ("Tabbed .......", 1, "100", 0, " 0%", 1, "100", 0, " 0%", 1, "100"),
], (1, 0, 1, 0, 1))
report += block("COLORS   05", [
    ("cr ...........", 1, "100", 0, " 0%", 1, "100", 0, " 0%", 1, "100"),
], (1, 0, 1, 0, 1))

# MANY: 45 answers of question 1 (read from the end: item 45 first), one
# user each, all male and paid: 1 of 45 is 2%. The 48-line block fills the
# page so far that question 2's 5 lines go on a new page.
report += "\f" + header(5)
report += block("MANY     01", [
    ("item %02d ......" % n, 1, " 2%", 0, " 0%", 1, " 2%", 0, " 0%", 1, " 2%") for n in range(45, 0, -1)
], (45, 0, 45, 0, 45))
report += "\f" + header(6)
report += block("MANY     02", [
    ("no ...........", 1, "50%", 0, " 0%", 1, "50%", 0, " 0%", 1, "50%"),
    ("yes ..........", 1, "50%", 0, " 0%", 1, "50%", 0, " 0%", 1, "50%"),
], (2, 0, 2, 0, 2))

open("TALPLRPT.TXT", "wb").write(report.replace("\n", "\r\n").encode())
