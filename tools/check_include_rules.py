#!/usr/bin/env python3
"""Checks the include rules that the plug-in's folder READMEs state.

A folder README that states its include rule ends with one line
    May include: `group/a/`, `group/b/`
or
    May include: nothing
naming, relative to the source root (plugin/src), the folders beside it (sub-folders of
the same parent) that its sources may include from. Every .h and .cpp under that folder
is read, and each `#include "<parent>/<sibling>/..."` of a sibling not named is printed as
    <file>:<line>: includes <path> across <folder>'s rule
A folder may always include itself; includes of folders outside its parent are not
governed by the line. A line that names a folder that does not exist, or one that is not
beside the README's folder, is an error too. The exit status is 1 on any finding.

    check_include_rules.py [--src DIR]   check DIR (default: plugin/src of this checkout)
    check_include_rules.py --self-test   run the check's own cases on temporary trees
"""

import argparse
import os
import re
import sys

RULE_PREFIX = "May include:"
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
NAMED_FOLDER = re.compile(r"^`([^`]+)/`$")
SOURCE_SUFFIXES = (".h", ".cpp")


def _display(path):
    """A path relative to the working directory when below it, else as given."""
    relative = os.path.relpath(path)
    return path if relative.startswith("..") else relative


def _rule_line(readme):
    """(line number, text) of the README's last non-blank line when it states a rule,
    else None; an error text when a rule line is not the last line."""
    with open(readme, encoding="utf-8") as f:
        lines = f.read().splitlines()
    numbered = [(n, text.strip()) for n, text in enumerate(lines, 1) if text.strip()]
    if not numbered:
        return None, None
    for n, text in numbered[:-1]:
        if text.startswith(RULE_PREFIX):
            return None, f"{_display(readme)}:{n}: the `{RULE_PREFIX}` line must be the README's last line"
    n, text = numbered[-1]
    if not text.startswith(RULE_PREFIX):
        return None, None
    return (n, text[len(RULE_PREFIX):].strip()), None


def _parse_rule(readme, src, folder, number, text):
    """The folders (relative to src, without the trailing slash) the rule allows, and the
    errors of the line."""
    location = f"{_display(readme)}:{number}"
    if text == "nothing":
        return set(), []
    allowed, errors = set(), []
    parent = os.path.dirname(folder)
    items = [item.strip() for item in text.split(",")]
    for item in items:
        match = NAMED_FOLDER.match(item)
        if not match:
            errors.append(f"{location}: malformed entry {item!r} (expected `folder/` names or `nothing`)")
            continue
        named = match.group(1).strip("/")
        if not os.path.isdir(os.path.join(src, named)):
            errors.append(f"{location}: names `{named}/`, which does not exist under {_display(src)}")
        elif os.path.dirname(named) != parent or named == folder:
            errors.append(f"{location}: names `{named}/`, which is not a folder beside `{folder}/`")
        else:
            allowed.add(named)
    return allowed, errors


def _sources(directory):
    for base, dirs, files in os.walk(directory):
        dirs.sort()
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.join(base, name)


def check(src):
    """Every finding under the source root src, as printable lines, and the number of
    rules and of sources read."""
    findings, rules, sources = [], 0, 0
    for base, dirs, files in os.walk(src):
        dirs.sort()
        if "README.md" not in files or os.path.samefile(base, src):
            continue
        readme = os.path.join(base, "README.md")
        rule, error = _rule_line(readme)
        if error:
            findings.append(error)
        if rule is None:
            continue
        rules += 1
        folder = os.path.relpath(base, src).replace(os.sep, "/")
        allowed, errors = _parse_rule(readme, src, folder, *rule)
        findings.extend(errors)
        parent = os.path.dirname(folder)
        prefix = parent + "/" if parent else ""
        siblings = {prefix + name for name in os.listdir(os.path.join(src, parent))
                    if os.path.isdir(os.path.join(src, parent, name))} - {folder}
        for source in _sources(base):
            sources += 1
            with open(source, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    path = match.group(1)
                    if not path.startswith(prefix):
                        continue
                    head = path[len(prefix):].split("/", 1)
                    if len(head) < 2:
                        continue
                    target = prefix + head[0]
                    if target in siblings and target not in allowed:
                        findings.append(f"{_display(source)}:{number}: includes {path} across {folder}/'s rule")
    return findings, rules, sources


def self_test():
    """The check on small temporary trees: what it must find and what it must let pass."""
    import subprocess
    import tempfile
    import unittest

    def write(root, relative, text):
        path = os.path.join(root, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)

    def run(src):
        done = subprocess.run([sys.executable, os.path.abspath(__file__), "--src", src],
                              capture_output=True, text=True, cwd=src)
        return done.returncode, done.stdout + done.stderr

    class IncludeRules(unittest.TestCase):
        def setUp(self):
            self.tmp = tempfile.TemporaryDirectory()
            self.src = self.tmp.name
            write(self.src, "grp/README.md", "# grp/\n\nNo rule of its own.\n")
            write(self.src, "grp/top/README.md", "# top/\n\nMay include: `grp/low/`, `grp/side/`\n")
            write(self.src, "grp/top/top.cpp", '#include "grp/low/low.h"\n#include "grp/side/side.h"\n')
            write(self.src, "grp/low/README.md", "# low/\n\nIncludes nothing beside it.\nMay include: nothing\n\n")
            write(self.src, "grp/low/low.h", '#include "grp/low/more.h"\n#include "ui/label.h"\n#include <grp/top/top.h>\n')
            write(self.src, "grp/side/side.h", '#include "grp/top/top.h"\n')
            write(self.src, "ui/label.h", "\n")

        def tearDown(self):
            self.tmp.cleanup()

        def test_sources_within_their_rules_pass(self):
            # Own folder, folders outside the parent, angle includes and folders without a
            # rule (side/) are not governed.
            self.assertEqual(check(self.src), ([], 2, 2))
            self.assertEqual(run(self.src)[0], 0)

        def test_an_include_across_a_forbidden_line_fails(self):
            write(self.src, "grp/low/deep/low.cpp", '// low\n#include "ui/label.h"\n  #  include "grp/top/top.h" // up\n')
            code, output = run(self.src)
            self.assertEqual(code, 1, output)
            self.assertIn(os.path.join("grp", "low", "deep", "low.cpp") + ":3: includes grp/top/top.h across grp/low/'s rule",
                          output)
            self.assertEqual(len(output.strip().splitlines()), 1, output)

        def test_a_top_level_folder_is_checked_against_its_siblings(self):
            write(self.src, "ui/README.md", "May include: nothing\n")
            write(self.src, "ui/label.cpp", '#include "ui/label.h"\n#include "grp/low/low.h"\n')
            code, output = run(self.src)
            self.assertEqual(code, 1, output)
            self.assertIn("label.cpp:2: includes grp/low/low.h across ui/'s rule", output)

        def test_a_rule_naming_a_missing_or_distant_folder_fails(self):
            cases = [("May include: `grp/gone/`\n", "names `grp/gone/`, which does not exist"),
                     ("May include: `ui/`\n", "names `ui/`, which is not a folder beside `grp/low/`"),
                     ("May include: grp/top\n", "malformed entry"),
                     ("May include: nothing\nMore prose.\n", "must be the README's last line")]
            for text, message in cases:
                with self.subTest(text=text):
                    write(self.src, "grp/low/README.md", text)
                    code, output = run(self.src)
                    self.assertEqual(code, 1, output)
                    self.assertIn(message, output)

    suite = unittest.defaultTestLoader.loadTestsFromTestCase(IncludeRules)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    return 0 if result.wasSuccessful() else 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--src", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "plugin", "src"),
                        help="the source root the READMEs name folders relative to")
    parser.add_argument("--self-test", action="store_true", help="run the check's own cases")
    args = parser.parse_args()
    if args.self_test:
        return self_test()
    src = os.path.normpath(args.src)
    if not os.path.isdir(src):
        print(f"{src}: no such folder", file=sys.stderr)
        return 2
    findings, rules, sources = check(src)
    for finding in findings:
        print(finding)
    if findings:
        return 1
    print(f"{rules} folder rules, {sources} sources under them: every include keeps its folder's rule")
    return 0


if __name__ == "__main__":
    sys.exit(main())
