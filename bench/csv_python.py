"""Python's csv module as a speed peer: read IN (cp932) into a list of rows, write them to OUT."""
import csv
import sys


def main() -> None:
    source, target = sys.argv[1], sys.argv[2]
    with open(source, encoding="cp932", newline="") as f:
        rows = list(csv.reader(f))
    with open(target, "w", encoding="cp932", newline="") as f:
        csv.writer(f, lineterminator="\r\n").writerows(rows)


if __name__ == "__main__":
    main()
