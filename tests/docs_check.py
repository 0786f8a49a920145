#!/usr/bin/env python3
"""The documents hold together: README.md and every docs/*.md.

- Every relative link leads to a file or folder of the repository, and a link to a heading
  (#anchor) to a heading that is there.
- Every repository path they name in code (`src/platform/os/`, `tests/data/winning-run.txt`)
  exists. A path whose part is a capitalised placeholder (`tests/fuzz/corpus/TARGET/`) must
  match something.
- Every program they name as built (`build/murkwane-replay`, `build-web/murkwane-replay.js`)
  is one the build makes.
- Every script they tell a reader to run (the first word of a command in a code block, or
  the script an interpreter is given) is in the repository, and executable when it is run
  by its path.

Code is read from inline code spans and fenced code blocks (```), which the documents use
for every block.

    tests/docs_check.py REPOSITORY

Prints each fault with its file and line, and exits 1 if there is any."""

import glob
import os
import re
import sys

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))

# The folders the build scripts make; what they name is checked as a program, not a path.
BUILD_DIRS = re.compile(r"^build(-[a-z]+)?/")
# A part of a path that stands for any name: NAME, TARGET, WIDTHxHEIGHT, VERSION.
PLACEHOLDER = re.compile(r"[A-Z]{3,}")
INTERPRETERS = {"python3", "/usr/bin/python3", "bash", "sh", "node"}
# Words before a command that set its environment, or run it under another.
PREFIX_WORD = re.compile(r"^([A-Za-z_][A-Za-z0-9_]*=\S*|sudo|nice|time|env|exec)$")


def documents():
    docs = [os.path.join(ROOT, "README.md")]
    folder = os.path.join(ROOT, "docs")
    docs += sorted(os.path.join(folder, n) for n in os.listdir(folder) if n.endswith(".md"))
    return docs


def top_level():
    """The repository's own top-level names, build folders and hidden ones left out."""
    return {n for n in os.listdir(ROOT) if not n.startswith(".") and not BUILD_DIRS.match(n + "/")}


def built_programs():
    """Every executable target and output name the CMake files give."""
    names = set()
    files = glob.glob(os.path.join(ROOT, "cmake", "*.cmake"))
    for folder, subfolders, names_here in os.walk(ROOT):
        # Not into the build folders, nor hidden ones.
        subfolders[:] = [d for d in subfolders if not d.startswith(".") and not BUILD_DIRS.match(d + "/")]
        if "CMakeLists.txt" in names_here:
            files.append(os.path.join(folder, "CMakeLists.txt"))
    for path in files:
        with open(path, encoding="utf-8") as f:
            text = f.read()
        names.update(re.findall(r"add_executable\(\s*([A-Za-z0-9_-]+)", text))
        names.update(re.findall(r"OUTPUT_NAME\s+([A-Za-z0-9_-]+)", text))
    return names


def slug(heading):
    """The anchor a Markdown renderer (GitHub's) gives a heading."""
    text = re.sub(r"[`*_]", "", heading.strip().lower())
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors(path):
    found = set()
    with open(path, encoding="utf-8") as f:
        in_fence = False
        for line in f:
            if line.startswith("```"):
                in_fence = not in_fence
            elif not in_fence and line.startswith("#"):
                found.add(slug(line.lstrip("#")))
    return found


def code_of(path):
    """(line number, text, is_block) for each inline code span and each line of a fenced
    code block (the documents fence every block)."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    in_fence = False
    for number, line in enumerate(lines, 1):
        if line.lstrip().startswith("```"):
            in_fence = not in_fence
        elif in_fence:
            yield number, line, True
        else:
            for span in re.findall(r"`([^`]+)`", line):
                yield number, span, False


def words(text):
    """The words of a piece of code, split at spaces, '=' and '$(', without quotes and
    the punctuation around them."""
    found = []
    for word in re.split(r"[\s=]+|\$\(", text):
        word = word.strip("'\"(),;:`")
        if word.startswith("./"):
            word = word[2:]
        if word:
            found.append(word)
    return found


class Check:
    def __init__(self):
        self.faults = []
        self.top = top_level()
        self.programs = built_programs()

    def fault(self, doc, number, what):
        self.faults.append(f"{os.path.relpath(doc, ROOT)}:{number}: {what}")

    def path_exists(self, path):
        full = os.path.join(ROOT, path)
        if os.path.exists(full):
            return True
        if "*" in path:
            return bool(glob.glob(os.path.join(ROOT, path)))
        if PLACEHOLDER.search(path):
            pattern = PLACEHOLDER.sub("*", path)
            return bool(glob.glob(os.path.join(ROOT, pattern)))
        return False

    def repository_path(self, word):
        """The word as a path in the repository, or None when it names none."""
        word = word.rstrip(".")
        if not word or word.startswith(("/", "~", "$", "-")) or "://" in word:
            return None
        return word if word.split("/")[0] in self.top else None

    def links(self, doc):
        with open(doc, encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                for target in re.findall(r"\]\(([^)\s]+)\)", line):
                    if re.match(r"^[a-z]+:", target):
                        continue
                    file_part, _, anchor = target.partition("#")
                    linked = os.path.normpath(os.path.join(os.path.dirname(doc), file_part)) if file_part else doc
                    if not os.path.exists(linked):
                        self.fault(doc, number, f"the link {target} leads nowhere")
                    elif anchor and linked.endswith(".md") and anchor not in anchors(linked):
                        self.fault(doc, number, f"the link {target} names no heading of {os.path.relpath(linked, ROOT)}")

    def program(self, doc, number, word):
        name = os.path.basename(word)
        name = re.sub(r"\.(js|exe|wasm)$", "", name)
        if re.fullmatch(r"murkwane([-_][a-z_-]+)?", name) and name not in self.programs:
            self.fault(doc, number, f"{word}: the build makes no program {name}")

    def code(self, doc):
        for number, text, is_block in code_of(doc):
            for word in words(text):
                if BUILD_DIRS.match(word):
                    self.program(doc, number, word)
                    continue
                path = self.repository_path(word)
                if path and not self.path_exists(path):
                    self.fault(doc, number, f"{word} is not in the repository")
            if is_block:
                self.command(doc, number, text)

    def command(self, doc, number, line):
        """A line of a code block that runs something from the repository."""
        text = line.split("#", 1)[0].strip()
        for part in re.split(r"&&|\|\||;|\||\$\(", text):
            run = [w for w in part.strip().lstrip("(").split()]
            while run and PREFIX_WORD.match(run[0]):
                run = run[1:]
            if not run:
                continue
            script, direct = run[0], True
            if run[0] in INTERPRETERS and len(run) > 1:
                script, direct = run[1], False
            script = script.strip("'\"")
            if script.startswith("./"):
                script = script[2:]
            # Run by its path: a bare word is a program on the PATH (cmake, not cmake/).
            path = self.repository_path(script) if "/" in script else None
            if not path or BUILD_DIRS.match(script):
                continue
            full = os.path.join(ROOT, path)
            if not os.path.exists(full):
                continue  # said already, as a path
            if not os.path.isfile(full):
                self.fault(doc, number, f"{script} is run, but is not a file")
            elif direct and not os.access(full, os.X_OK):
                self.fault(doc, number, f"the script {script} is run by its path but is not executable")


def main():
    check = Check()
    for doc in documents():
        check.links(doc)
        check.code(doc)
    for fault in check.faults:
        print(fault)
    print(f"{len(documents())} documents, {len(check.faults)} faults")
    return 1 if check.faults else 0


if __name__ == "__main__":
    sys.exit(main())
