#!/usr/bin/env python3
"""Writes a CSV file in the program's export layout for timing the import.

    make_import_csv.py LINES OUT.csv [--seed N]

UTF-8 with a byte-order mark, ";" between fields, CRLF; 50 projects over
20 years, a few thousand different names (as a bank's descriptions), days
with and without a time of day, amounts with kopecks, one line in ten an
income.
"""
import random
import sys

MONTHS = ["Январь", "Февраль", "Март", "Апрель", "Май", "Июнь", "Июль",
          "Август", "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"]
SHOPS = ["Пятёрочка", "Магнит", "Перекрёсток", "Лента", "Ашан", "Аптека 36,6",
         "Кафе \"Шоколадница\"", "Яндекс Такси", "МТС", "Газпромнефть", "ЖКХ",
         "Озон", "Вайлдберриз", "Детский мир", "Леруа Мерлен"]


def main():
    args = sys.argv[1:]
    seed = 1
    if "--seed" in args:
        i = args.index("--seed")
        seed = int(args[i + 1])
        del args[i:i + 2]
    lines, out = int(args[0]), args[1]
    rnd = random.Random(seed)
    names = [f"{rnd.choice(SHOPS)} №{rnd.randint(1, 400)}" for _ in range(4000)]
    incomes = ["Зарплата", "Аванс", "Премия", "Проценты по вкладу"]
    projects = [f"Проект {i + 1}" for i in range(50)]
    with open(out, "w", encoding="utf-8-sig", newline="") as f:
        f.write("Год;Месяц;Проект;Вид;День;Название операции;Сумма\r\n")
        for n in range(lines):
            year = 2007 + rnd.randrange(20)
            month = rnd.randrange(12)
            income = rnd.randrange(10) == 0
            day = ""
            if rnd.randrange(10):
                day = f"{rnd.randint(1, 28):02d}.{month + 1:02d}.{year}"
                if rnd.randrange(4) == 0:
                    day += f" {rnd.randrange(24):02d}:{rnd.randrange(60):02d}:00"
            name = rnd.choice(incomes) if income else rnd.choice(names)
            if '"' in name or ";" in name:
                name = '"' + name.replace('"', '""') + '"'
            amount = f"{rnd.randint(1, 500000) / 100:.2f}".replace(".", ",")
            f.write(f"{year};{MONTHS[month]};{rnd.choice(projects)};"
                    f"{'Приход' if income else 'Расход'};{day};{name};{amount}\r\n")


if __name__ == "__main__":
    main()
