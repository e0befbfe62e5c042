package main

import (
	"encoding/json"
	"log"
	"net/http"
	"sync"
)

type store struct {
	mu    sync.Mutex
	items map[string]int
}

func (s *store) handle(w http.ResponseWriter, r *http.Request) {
	s.mu.Lock()
	defer s.mu.Unlock()
	if err := json.NewEncoder(w).Encode(s.items); err != nil {
		http.Error(w, err.Error(), http.StatusInternalServerError)
	}
}

func main() {
	s := &store{items: make(map[string]int)}
	http.HandleFunc("/items", s.handle)
	log.Fatal(http.ListenAndServe(":8080", nil))
}
