import pytest

from app.parser import parse_line, ParseError


def test_parses_key_and_value():
    assert parse_line("name = value") == ("name", "value")


def test_strips_spaces():
    assert parse_line("  a =  b  ") == ("a", "b")


def test_rejects_missing_equals():
    with pytest.raises(ParseError):
        parse_line("no equals here")
