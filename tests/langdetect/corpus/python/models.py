from dataclasses import dataclass, field
from datetime import datetime
from typing import Optional


@dataclass
class Note:
    title: str
    body: str = ""
    tags: list[str] = field(default_factory=list)
    created: datetime = field(default_factory=datetime.now)
    parent: Optional["Note"] = None

    def word_count(self) -> int:
        return len(self.body.split())

    def has_tag(self, tag: str) -> bool:
        return tag.lower() in (t.lower() for t in self.tags)
