using System;
using System.Collections.Generic;
using System.Linq;
using System.Threading.Tasks;

namespace Shop.Services
{
    public class OrderService : IOrderService
    {
        private readonly IOrderRepository _repository;

        public OrderService(IOrderRepository repository)
        {
            _repository = repository;
        }

        public async Task<IEnumerable<Order>> GetOpenOrdersAsync()
        {
            var orders = await _repository.GetAllAsync();
            return orders.Where(o => o.Status == OrderStatus.Open).ToList();
        }

        public decimal Total(Order order)
        {
            return order.Lines.Sum(l => l.Price * l.Quantity);
        }
    }
}
