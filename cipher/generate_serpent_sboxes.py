#!/usr/bin/env python3
"""Writes cipher/serpent_sboxes.h: the eight Serpent S-boxes and their inverses
as Boolean expressions on whole words (bitslice form), derived from the S-box
tables below by a search for short circuits.

    python3 cipher/generate_serpent_sboxes.py > cipher/serpent_sboxes.h

(The search is plain Python and takes about 12 minutes.)

Word x0 carries bit 0 of every 4-bit S-box input, x3 bit 3; the outputs are
written back in the same order. The gates are AND, OR, XOR, AND-NOT and NOT,
one instruction each on every SIMD unit. Every output is found one after the
other by a breadth-first search over formulas whose leaves are the inputs and
every gate computed so far, so later outputs reuse earlier work; of the 24
output orders the one with the fewest gates is kept. Each circuit is checked
against its table on all 16 inputs before it is written.
"""

import itertools
import sys

# The S-boxes of the Serpent submission, S0 to S7.
SBOXES = [
    [3, 8, 15, 1, 10, 6, 5, 11, 14, 13, 4, 2, 7, 0, 9, 12],
    [15, 12, 2, 7, 9, 0, 5, 10, 1, 11, 14, 8, 6, 13, 3, 4],
    [8, 6, 7, 9, 3, 12, 10, 15, 13, 1, 14, 4, 0, 11, 5, 2],
    [0, 15, 11, 8, 12, 9, 6, 3, 13, 1, 2, 4, 10, 7, 5, 14],
    [1, 15, 8, 3, 12, 0, 11, 6, 2, 5, 4, 10, 9, 14, 7, 13],
    [15, 5, 2, 11, 4, 10, 9, 12, 0, 3, 14, 8, 13, 6, 7, 1],
    [7, 2, 12, 5, 8, 4, 6, 11, 14, 9, 1, 15, 13, 3, 10, 0],
    [1, 13, 15, 0, 14, 8, 2, 11, 7, 4, 12, 10, 9, 3, 5, 6],
]

FULL = 0xFFFF


def truth_table(function):
    """16-bit truth table: bit v is function(v)."""
    return sum(1 << v for v in range(16) if function(v))


INPUTS = [truth_table(lambda v, i=i: (v >> i) & 1) for i in range(4)]


def output_tables(sbox):
    return [truth_table(lambda v, j=j: (sbox[v] >> j) & 1) for j in range(4)]


def search(target, available):
    """Shortest formula for target over the available truth tables.

    Returns a dict mapping each new truth table the formula needs to its gate
    (operator, left, right), or None for a leaf."""
    how = {f: None for f in available}
    if target in how:
        return how
    levels = [list(dict.fromkeys(available))]
    while True:
        k = len(levels)
        level = []

        def add(f, gate):
            if f not in how:
                how[f] = gate
                level.append(f)
            return f == target

        for a in levels[k - 1]:
            if add(~a & FULL, ("~", a, None)):
                return how
        for i in range((k - 1) // 2 + 1):
            j = k - 1 - i
            for ai, a in enumerate(levels[i]):
                start = ai + 1 if i == j else 0
                for b in levels[j][start:]:
                    if (add(a & b, ("&", a, b)) or add(a | b, ("|", a, b)) or add(a ^ b, ("^", a, b))
                            or add(a & ~b & FULL, ("&~", a, b)) or add(b & ~a & FULL, ("&~", b, a))):
                        return how
        levels.append(level)


def collect(f, how, gates, known):
    """Appends the gates that compute f, in dependency order."""
    if f in known:
        return
    operator, a, b = how[f]
    collect(a, how, gates, known)
    if b is not None:
        collect(b, how, gates, known)
    gates.append((f, operator, a, b))
    known.add(f)


def circuit(sbox, order):
    targets = output_tables(sbox)
    known = set(INPUTS)
    gates = []
    for j in order:
        how = search(targets[j], list(known) + [g[0] for g in gates if g[0] not in known])
        collect(targets[j], how, gates, known)
    return gates


def best_circuit(sbox):
    best = None
    for order in itertools.permutations(range(4)):
        gates = circuit(sbox, order)
        if best is None or len(gates) < len(best):
            best = gates
    return best


def evaluate(gates, v):
    values = {t: (v >> i) & 1 for i, t in enumerate(INPUTS)}
    for f, operator, a, b in gates:
        x = values[a]
        y = values[b] if b is not None else 0
        values[f] = {"~": 1 - x, "&": x & y, "|": x | y, "^": x ^ y, "&~": x & (1 - y)}[operator]
    return values


def emit(name, sbox, gates):
    targets = output_tables(sbox)
    for v in range(16):
        values = evaluate(gates, v)
        assert sum(values[t] << j for j, t in enumerate(targets)) == sbox[v], name
    names = {t: f"x{i}" for i, t in enumerate(INPUTS)}
    lines = [
        "template <typename W>",
        f"[[gnu::always_inline]] inline void {name}( W &x0, W &x1, W &x2, W &x3 ) noexcept",
        "{",
    ]
    for n, (f, operator, a, b) in enumerate(gates):
        names[f] = f"t{n}"
        if operator == "~":
            expression = f"~{names[a]}"
        elif operator == "&~":
            expression = f"{names[a]} & ~{names[b]}"
        else:
            expression = f"{names[a]} {operator} {names[b]}"
        lines.append(f"\tconst W t{n} = {expression};")
    # Inputs that pass straight through to an output are copied before any
    # input word is overwritten.
    results = [names[t] for t in targets]
    for j in range(4):
        if results[j].startswith("x"):
            lines.append(f"\tconst W y{j} = {results[j]};")
            results[j] = f"y{j}"
    for j in range(4):
        lines.append(f"\tx{j} = {results[j]};")
    lines.append("}")
    return "\n".join(lines), len(gates)


def main():
    out = [
        "// Generated by cipher/generate_serpent_sboxes.py; do not edit.",
        "//",
        "// The Serpent S-boxes S0 to S7 and their inverses in bitslice form: bit b of",
        "// x0 to x3 is the 4-bit input of S-box application b (x0 the least",
        "// significant bit) and becomes its output. W is a 32-bit word or a vector of",
        "// them; no tables, no branches.",
        "#pragma once",
        "",
        "namespace sigil_serpent_internal {",
        "",
    ]
    total = 0
    for index, sbox in enumerate(SBOXES):
        inverse = [sbox.index(v) for v in range(16)]
        for name, table in ((f"sbox{index}", sbox), (f"inverse_sbox{index}", inverse)):
            text, count = emit(name, table, best_circuit(table))
            total += count
            out.append(f"// {count} gates")
            out.append(text)
            out.append("")
            print(f"{name}: {count} gates", file=sys.stderr)
    out.append("} // namespace sigil_serpent_internal")
    print(f"total: {total} gates", file=sys.stderr)
    print("\n".join(out))


if __name__ == "__main__":
    main()
