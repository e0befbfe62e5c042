(ns app.handler
  (:require [reagent.core :as r]
            [re-frame.core :as rf]))

(rf/reg-event-db
 :initialize
 (fn [_ _]
   {:count 0 :name "world"}))

(rf/reg-sub
 :count
 (fn [db _]
   (:count db)))

(defn counter []
  (let [n @(rf/subscribe [:count])]
    [:div
     [:p "Clicked " n " times"]
     [:button {:on-click #(rf/dispatch [:inc])} "Click"]]))
