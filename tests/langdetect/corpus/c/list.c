/*
 * Builds a singly linked list of the command-line arguments and prints it; push puts each new node
 * in front, so the arguments a b c come out as c b a.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef struct node {
    char *name;
    struct node *next;
} node_t;

static node_t *push(node_t *head, const char *name) {
    node_t *n = malloc(sizeof *n);
    if (n == NULL) {
        perror("malloc");
        exit(1);
    }
    n->name = strdup(name);
    n->next = head;
    return n;
}

int main(int argc, char **argv) {
    node_t *head = NULL;
    for (int i = 1; i < argc; i++) {
        head = push(head, argv[i]);
    }
    for (node_t *n = head; n != NULL; n = n->next) {
        printf("%s\n", n->name);
    }
    return 0;
}
