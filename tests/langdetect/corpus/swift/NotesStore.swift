import Foundation
import Combine

struct Note: Identifiable, Codable {
    let id: UUID
    var title: String
    var body: String
}

final class NotesStore: ObservableObject {
    @Published private(set) var notes: [Note] = []

    func add(title: String) {
        let note = Note(id: UUID(), title: title, body: "")
        notes.append(note)
    }

    func remove(at offsets: IndexSet) {
        notes.remove(atOffsets: offsets)
    }
}
