#!/usr/bin/env python3
"""Writes a large valid salary CSV in the program's own format, for timing the calculator.

usage: make_salary_csv.py OUT.csv [EMPLOYEES]   (default 30000 employees, about 62 MB)

The file is generated, never kept in the repository: every run with the same arguments
writes the same bytes.
"""
import random
import sys

HEADERS = ("姓名,月份,本期收入,本期免税收入,基本养老保险费,基本医疗保险费,失业保险费,住房公积金,"
           "子女教育,住房贷款利息,住房租金,赡养老人,继续教育,3岁以下婴幼儿照护,个人养老金,"
           "企业(职业)年金,商业健康保险,税延养老保险,公务交通费用,通讯费用,律师办案费用,"
           "准予扣除的捐赠额,减免税额,协定减免,工资单个税扣缴,年终奖")
FAMILY = "张王李赵刘陈杨黄周吴徐孙马朱胡郭何林罗高"
GIVEN = "伟芳娜敏静丽强磊军洋勇艳杰涛明超霞平刚桂英华玉兰"
NUMERALS = "〇一二三四五六七八九"


def amount(value):
    text = f"{value:.2f}".rstrip("0").rstrip(".")
    return text or "0"


def main():
    out = sys.argv[1]
    employees = int(sys.argv[2]) if len(sys.argv) > 2 else 30000
    rng = random.Random(20260314)
    with open(out, "w", encoding="utf-8", newline="") as f:
        f.write("\ufeff" + HEADERS + "\n")
        for e in range(employees):
            name = rng.choice(FAMILY) + rng.choice(GIVEN) + rng.choice(GIVEN) + rng.choice(GIVEN)
            name += "".join(NUMERALS[int(d)] for d in str(e))
            base = rng.uniform(4000, 90000)
            bonus = round(rng.uniform(0, 400000), 2)
            for m in range(1, 13):
                salary = round(base * rng.uniform(0.9, 1.1), 2)
                cells = [name, str(m), amount(salary), amount(rng.uniform(0, 500))]
                cells += [amount(salary * 0.08), amount(salary * 0.02), amount(salary * 0.005),
                          amount(round(salary * 0.12))]
                cells += [amount(rng.uniform(0, 2000)) for _ in range(7)]
                cells[4] = amount(salary * 0.08 + rng.uniform(0, 1))
                cells += [amount(rng.choice([0, 123.45])), amount(rng.choice([0, 200.1])),
                          amount(rng.choice([0, 100])), amount(rng.choice([0, 666.66])),
                          amount(rng.choice([0, 88.8])), amount(rng.choice([0, 50.25]))]
                cells += [amount(rng.uniform(0, 100)) for _ in range(3)]
                cells.append(amount(round(salary * 0.05, 2)) if rng.random() < 0.7 else "")
                cells.append(amount(bonus) if m == 1 else "")
                f.write(",".join(cells) + "\n")


if __name__ == "__main__":
    main()
