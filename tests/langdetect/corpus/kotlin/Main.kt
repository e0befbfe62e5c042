package com.example.notes

import kotlinx.coroutines.delay
import kotlinx.coroutines.runBlocking

data class Note(val id: Int, val title: String, val tags: List<String> = emptyList())

fun List<Note>.tagged(tag: String): List<Note> = filter { tag in it.tags }

fun main() = runBlocking {
    val notes = listOf(
        Note(1, "Groceries", listOf("home")),
        Note(2, "Standup", listOf("work")),
    )
    for (note in notes.tagged("work")) {
        println("${note.id}: ${note.title}")
        delay(100)
    }
}
