package com.example.shop;

import java.util.ArrayList;
import java.util.List;
import java.util.Optional;

public class Inventory {
    private final List<Item> items = new ArrayList<>();

    public void add(Item item) {
        items.add(item);
    }

    public Optional<Item> find(String sku) {
        return items.stream()
                .filter(i -> i.getSku().equals(sku))
                .findFirst();
    }

    public static void main(String[] args) {
        Inventory inv = new Inventory();
        inv.add(new Item("A-1", 3));
        System.out.println(inv.find("A-1").isPresent());
    }
}
