import SwiftUI

struct ContentView: View {
    @StateObject private var store = NotesStore()
    @State private var draft = ""

    var body: some View {
        NavigationStack {
            List {
                ForEach(store.notes) { note in
                    Text(note.title)
                }
                .onDelete(perform: store.remove)
            }
            .navigationTitle("Notes")
            .toolbar {
                Button("Add") { store.add(title: draft) }
            }
        }
    }
}
