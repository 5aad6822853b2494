"""The stroke file as the editor writes it, for the tests and the figure scripts: a record is
four numbers and CR LF; a step of the pen is a group of four records ("s s e e", "s s e e",
"s s s s", "e e e e") between two points the file holds as (u, v) = (300 - x, y - 100) of the
screen pixel (x, y)."""

# One record of slova.dat.
RECORD = "%d %d %d %d\r\n"


def group(start, end):
    """The four records of one step of the pen from START to END, (u, v) points as the file
    holds them, as bytes."""
    (us, vs), (ue, ve) = start, end
    return ((RECORD % (us, vs, ue, ve)) * 2 + RECORD % (us, vs, us, vs) +
            RECORD % (ue, ve, ue, ve)).encode()


def screengroup(px, py, x, y):
    """The four records of one step from screen pixel (PX, PY) to (X, Y), as text."""
    return group(uv(px, py), uv(x, y)).decode()


def uv(x, y):
    """Screen pixel (x, y) as the file holds it."""
    return (300 - x, y - 100)


def screen_point(point):
    """The screen pixel of a (u, v) point of the file."""
    return (300 - point[0], point[1] + 100)
