#!/usr/bin/env python3
# Lists every function in the C++ sources under the given folders that runs past a number of lines,
# from the first line of its declaration to its closing brace; exits 1 when it lists any.
#
#   check-function-length.py LIMIT FOLDER...
#
# It reads the sources as text, not as a compiler does: comments, literals and preprocessor lines
# are blanked first, then braces are matched. A brace opens a function's body where the words
# before it hold a parameter list and no control keyword, outside every other function; a file
# whose braces do not match (braces split across #if branches) is named as unreadable and fails.
import re
import sys
from pathlib import Path

SUFFIXES = ('.c', '.cc', '.cpp', '.h', '.hpp', '.inl')
CONTROL = re.compile(r'^(if|for|while|switch|catch|do|else|try)\b')
AGGREGATE = re.compile(r'\b(namespace|class|struct|union|enum)\b')
# What may come before a declaration and is no part of it: blank space and access labels.
LEADING = re.compile(r'\s*((public|protected|private)\s*:(?!:)\s*)*')
# After a parameter list, a constructor's member initialisers: ") : member_" awaiting its brace.
INITIALISER = re.compile(r'\)\s*(noexcept\s*)?:(?!:)[^;]*[\w>]\s*$')


def blank(text):
    """Text with comments, literals and preprocessor lines as spaces; every newline kept in place."""
    out, i, n = [], 0, len(text)

    def skip_to(j):
        nonlocal i
        out.append(re.sub(r'[^\n]', ' ', text[i:j]))
        i = j

    while i < n:
        c = text[i]
        line_start = text.rfind('\n', 0, i) + 1
        if text.startswith('//', i):
            end = text.find('\n', i)
            skip_to(n if end < 0 else end)
        elif text.startswith('/*', i):
            end = text.find('*/', i + 2)
            skip_to(n if end < 0 else end + 2)
        elif text.startswith('R"', i):
            delimiter = re.match(r'R"([^(\s]*)\(', text[i:])
            closing = ')' + (delimiter.group(1) if delimiter else '') + '"'
            end = text.find(closing, i)
            skip_to(n if end < 0 else end + len(closing))
        elif c == "'" and re.search(r"(?<![\w'.])\d[\w'.]*$", text[line_start:i]):
            out.append(' ')  # a digit separator, as in 1'000'000
            i += 1
        elif c in '"\'':
            end = i + 1
            while end < n and text[end] != c and text[end] != '\n':
                end += 2 if text[end] == '\\' else 1
            skip_to(min(n, end + 1))
        elif c == '#' and text[line_start:i].strip() == '':
            end = i
            while True:  # the directive and its continued lines
                end = text.find('\n', end)
                if end < 0 or text[end - 1] != '\\':
                    break
                end += 1
            skip_to(n if end < 0 else end)
        else:
            out.append(c)
            i += 1
    return ''.join(out)


def functions(path):
    """(name, first line, last line) of each outermost function body in one file; None if unreadable."""
    text = blank(path.read_text(encoding='utf-8', errors='replace'))
    found = []
    stack = []  # per open brace: 'function', 'initialiser' or 'other', with a function's name and line
    head_start = 0  # where the words before the next brace begin

    def open_kinds():
        return {kind for kind, _, _ in stack}

    for i, c in enumerate(text):
        if c == '{':
            head = text[head_start:i]
            words = ' '.join(head.split())
            before_parameters = words.split('(')[0]
            kinds = open_kinds()
            if kinds & {'function', 'initialiser'}:
                stack.append(('other', '', 0))  # within a body, or within a member's initialiser
            elif INITIALISER.search(words):
                stack.append(('initialiser', '', 0))  # the declaration goes on past this brace
            elif (')' in words and not CONTROL.match(words) and not AGGREGATE.search(before_parameters)
                  and not words.endswith('=')):
                name = before_parameters.split()[-1] if before_parameters.split() else '?'
                first = text.count('\n', 0, head_start + LEADING.match(head).end()) + 1
                stack.append(('function', name, first))
            else:
                stack.append(('other', '', 0))
        elif c == '}':
            if not stack:
                return None
            kind, name, first = stack.pop()
            if kind == 'function':
                found.append((name, first, text.count('\n', 0, i) + 1))
            if kind == 'initialiser':
                continue  # the declaration goes on to its body
        elif c != ';':
            continue
        # A brace or a semicolon ends the words before the next brace, except within an initialiser.
        if 'initialiser' not in open_kinds():
            head_start = i + 1
    return None if stack else found


def main(argv):
    if len(argv) < 3 or not argv[1].isdigit():
        print('usage: check-function-length.py LIMIT FOLDER...', file=sys.stderr)
        return 2
    limit = int(argv[1])
    long_ones, unreadable = [], []
    for root in (Path(folder) for folder in argv[2:]):
        for path in sorted(p for p in root.rglob('*') if p.suffix in SUFFIXES):
            listed = functions(path)
            if listed is None:
                unreadable.append(f'{path}: braces do not match; cannot measure its functions')
                continue
            for name, first, last in listed:
                if last - first + 1 > limit:
                    long_ones.append((last - first + 1, f'{path}:{first}: {name} runs {last - first + 1} lines'))
    for line in unreadable:
        print(line)
    for _, line in sorted(long_ones, key=lambda entry: -entry[0]):
        print(line + f' (more than {limit})')
    return 1 if long_ones or unreadable else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
