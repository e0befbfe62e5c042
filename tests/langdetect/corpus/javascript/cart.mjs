export class Cart {
  constructor() {
    this.items = new Map();
  }

  add(sku, qty = 1) {
    const current = this.items.get(sku) ?? 0;
    this.items.set(sku, current + qty);
    return this;
  }

  get count() {
    let total = 0;
    for (const qty of this.items.values()) total += qty;
    return total;
  }
}

export default new Cart();
