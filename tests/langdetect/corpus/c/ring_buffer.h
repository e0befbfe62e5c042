/*
 * A fixed-size byte queue that refuses a push with -1 when full; one slot stays empty to tell full
 * from empty, so it holds 255 bytes.
 */
#ifndef RING_BUFFER_H
#define RING_BUFFER_H

#include <stddef.h>
#include <stdint.h>

#define RING_CAPACITY 256

typedef struct {
    uint8_t data[RING_CAPACITY];
    size_t head;
    size_t tail;
} ring_buffer;

static inline int ring_push(ring_buffer *rb, uint8_t byte) {
    size_t next = (rb->head + 1) % RING_CAPACITY;
    if (next == rb->tail) {
        return -1;
    }
    rb->data[rb->head] = byte;
    rb->head = next;
    return 0;
}

#endif
