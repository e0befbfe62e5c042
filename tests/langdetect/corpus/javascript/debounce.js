function debounce(fn, wait) {
  let timer = null;
  return function (...args) {
    clearTimeout(timer);
    timer = setTimeout(() => fn.apply(this, args), wait);
  };
}

const input = document.querySelector('#search');
const results = document.getElementById('results');

input.addEventListener('input', debounce(async (event) => {
  const response = await fetch(`/api/search?q=${encodeURIComponent(event.target.value)}`);
  const data = await response.json();
  results.innerHTML = data.map((item) => `<li>${item.title}</li>`).join('');
}, 250));
