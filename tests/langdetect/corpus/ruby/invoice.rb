require 'date'

class Invoice
  attr_reader :lines, :issued_on

  def initialize(issued_on: Date.today)
    @lines = []
    @issued_on = issued_on
  end

  def add(description, amount)
    @lines << { description: description, amount: amount }
    self
  end

  def total
    @lines.sum { |line| line[:amount] }
  end

  def to_s
    "Invoice #{issued_on}: #{format('%.2f', total)}"
  end
end

puts Invoice.new.add('Hosting', 20).add('Support', 35.5)
