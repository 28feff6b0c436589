"""Output patterns as ryn-runner reads them (docs/runner.md, *Output pattern*): at most one frame number, ``%d``
with an optional ``0`` flag and a width up to 20, and ``%%`` for a percent sign; nothing else after ``%``. Files
are numbered from 1. Thread-safe (immutable once made)."""


class PatternError(ValueError):
    """A pattern ryn-runner would refuse."""


class OutputPattern:
    def __init__(self, text: str):
        if not text:
            raise PatternError("the output pattern is empty")
        self.text = text
        self._before = self._after = ""
        self._width = 0
        self._zero = False
        self.has_number = False
        parts, index = [], 0
        while index < len(text):
            character = text[index]
            if character != "%":
                parts.append(character)
                index += 1
                continue
            if text.startswith("%%", index):
                parts.append("%")
                index += 2
                continue
            end = index + 1
            zero = end < len(text) and text[end] == "0"
            if zero:
                end += 1
            digits_start = end
            while end < len(text) and text[end].isdigit():
                end += 1
            digits = text[digits_start:end]
            if end >= len(text) or text[end] != "d" or (digits and int(digits) > 20) or self.has_number:
                raise PatternError(f"the output pattern '{text}' may hold one frame number (%d, %04d, ...) and %% "
                                   "for a percent sign, nothing else after %")
            self.has_number, self._zero, self._width = True, zero, int(digits) if digits else 0
            self._before = "".join(parts)
            parts = []
            index = end + 1
        if self.has_number:
            self._after = "".join(parts)
        else:
            self._before = "".join(parts)

    def file_name(self, number: int) -> str:
        """The name of file ``number`` (from 1)."""
        if not self.has_number:
            return self._before
        digits = str(number).rjust(self._width, "0" if self._zero else " ")
        return self._before + digits + self._after
